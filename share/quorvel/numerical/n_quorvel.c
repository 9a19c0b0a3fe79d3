/* n_quorvel: the squared matrix element of the C code that Quorvel wrote into
   "results", at the points read from standard input.

   Arguments: NAME=VALUE sets an independent model parameter (or Sqrt(S))
   before the first point, e.g. "n_quorvel EE=0.31333 MZ=91.187"; the values
   written with the code hold for the others. The names gwidth and rwidth
   set the width switches of the code to 0 or 1 (both 0 by default):
   rwidth=1 gives the propagators with a width the running width, m w
   replaced by P^2 w/m; gwidth=1 multiplies each squared diagram, for every
   width propagator of its subprocess that it lacks, by D^2/(D^2 + (m w)^2)
   (D = m^2 - P^2, in the width form rwidth selects).
   Input, numbers separated by blanks or line ends, any number of points:
     nsub  E1 px1 py1 pz1  E2 px2 py2 pz2  ...
   nsub is the subprocess number (1..nprc_), followed by the 4-momenta in GeV
   of all nin_ + nout_ particles in the order pinf_ reports them: the
   incoming ones first, then the outgoing ones in the order of the model's
   particle table, not as the process was typed (e1,E1 -> e2,E2,A takes
   e1 E1 A e2 E2). "n_quorvel -order" prints that order, one line per
   subprocess, and ends.
   Output: for each point one line with the squared matrix element ("%.15E"),
   0 when the point cannot be evaluated; then a message on standard error
   names the point and the reason, and the exit status is 1. Input that is
   not of this form stops the program with status 2. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "out_ext.h"
#include "out_int.h"

static const char *error_text(int err)
{
  if (err & FUCTION_ERROR) return "dependent parameters cannot be computed";
  return "zero denominator";
}

/* The width switch called name (of the given length), or NULL. */
static int *width_switch(const char *name, size_t length)
{
  if (length == 6 && strncmp(name, "gwidth", 6) == 0) return &gwidth;
  if (length == 6 && strncmp(name, "rwidth", 6) == 0) return &rwidth;
  return NULL;
}

/* Sets the width switch or the parameter named by the text before "=" in
   assignment to the number after it; 0, or 1 after a message. */
static int set_parameter(const char *assignment)
{
  const char *equals = strchr(assignment, '=');
  char name[10], *end;
  double value;
  int k, *width;
  if (equals == NULL) {
    fprintf(stderr, "n_quorvel: \"%s\" is not NAME=VALUE\n", assignment);
    return 1;
  }
  width = width_switch(assignment, (size_t)(equals - assignment));
  if (width != NULL) {
    if (strcmp(equals + 1, "0") != 0 && strcmp(equals + 1, "1") != 0) {
      fprintf(stderr, "n_quorvel: \"%s\": a width switch is 0 or 1\n", assignment);
      return 1;
    }
    *width = equals[1] - '0';
    return 0;
  }
  value = strtod(equals + 1, &end);
  if (end == equals + 1 || *end != 0) {
    fprintf(stderr, "n_quorvel: \"%s\" is not a number\n", equals + 1);
    return 1;
  }
  for (k = 0; k <= nvar_; k++)
    if (vinf_(k, name, NULL) == 0 && strlen(name) == (size_t)(equals - assignment) &&
        strncmp(name, assignment, strlen(name)) == 0)
      return asgn_(k, value);
  fprintf(stderr, "n_quorvel: no independent parameter \"%.*s\"\n", (int)(equals - assignment),
          assignment);
  return 1;
}

/* The particles of every subprocess in the order its momenta are read. */
static void print_order(void)
{
  char name[8];
  int nsub, k;
  for (nsub = 1; nsub <= nprc_; nsub++) {
    printf("%d ", nsub);
    for (k = 1; k <= nin_ + nout_; k++) {
      pinf_(nsub, k, name, NULL);
      printf(" %s%s", name, k == nin_ ? " ->" : "");
    }
    printf("\n");
  }
}

int main(int argc, char **argv)
{
  double momenta[4 * 6];
  int n = nin_ + nout_, nsub, point, k, err, status = 0;
  if (argc == 2 && strcmp(argv[1], "-order") == 0) {
    print_order();
    return 0;
  }
  for (k = 1; k < argc; k++)
    if (set_parameter(argv[k])) return 2;
  for (point = 1; scanf("%d", &nsub) == 1; point++) {
    double value;
    if (nsub < 1 || nsub > nprc_) {
      fprintf(stderr, "n_quorvel: point %d: no subprocess %d (1..%d)\n", point, nsub, nprc_);
      return 2;
    }
    for (k = 0; k < 4 * n; k++)
      if (scanf("%lf", &momenta[k]) != 1) {
        fprintf(stderr, "n_quorvel: point %d: %d momentum components expected\n", point, 4 * n);
        return 2;
      }
    value = sqme(nsub, momenta, &err);
    if (err) {
      fprintf(stderr, "n_quorvel: point %d: %s\n", point, error_text(err));
      value = 0;
      status = 1;
    }
    printf("%.15E\n", value);
  }
  if (!feof(stdin)) {
    fprintf(stderr, "n_quorvel: point %d: subprocess number expected\n", point);
    return 2;
  }
  return status;
}
