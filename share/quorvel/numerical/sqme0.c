/* The numerical package's part of results/csqme.c, which includes this file
   last: the arrays and helpers that out_int.h and f_c.h declare, the scalar
   products sprod_ that smpl calls, and the squared matrix element sqme of
   out_ext.h. It sees smpl, sprod_, DP and va from csqme.c. */
#include <stdio.h>

double *Q0 = NULL, *Q1 = NULL, *Q2 = NULL;
int *calcCoef = NULL;

static double minkowski(const double *p, const double *q)
{
  return p[0] * q[0] - p[1] * q[1] - p[2] * q[2] - p[3] * q[3];
}

static void sprod_(double *momenta)
{
  int n = nin_ + nout_, i, j, k = 0;
  for (j = 1; j < n; j++)
    for (i = 0; i < j; i++) DP[k++] = minkowski(momenta + 4 * i, momenta + 4 * j);
}

double sqrMom(const char *set, const double *momenta)
{
  double sum[4] = {0, 0, 0, 0};
  int k;
  for (; *set; set++) {
    int particle = (unsigned char)*set;
    double sign = particle <= nin_ ? 1 : -1;
    for (k = 0; k < 4; k++) sum[k] += sign * momenta[4 * (particle - 1) + k];
  }
  return minkowski(sum, sum);
}

double pow_dl(double base, long exponent)
{
  double result = 1;
  long k = exponent < 0 ? -exponent : exponent;
  for (; k; k >>= 1, base *= base)
    if (k & 1) result *= base;
  return exponent < 0 ? 1 / result : result;
}

double pow_dd(double base, double exponent) { return pow(base, exponent); }

double pow_ll(long base, long exponent) { return pow_dl((double)base, exponent); }

/* The dependent parameters and the diagrams' constant coefficients follow the
   independent parameters: both are recomputed on the first call and after
   any of va[1..nvar_] changed. Returns 0 or FUCTION_ERROR. */
static int follow_parameters(void)
{
  static double *seen = NULL;
  int changed = seen == NULL, k;
  if (seen == NULL) {
    seen = malloc(sizeof(double) * (nvar_ + 1));
    calcCoef = malloc(sizeof(int) * (nprc_ + 1));
    if (seen == NULL || calcCoef == NULL) {
      fprintf(stderr, "n_quorvel: out of memory\n");
      exit(2);
    }
  }
  for (k = 1; k <= nvar_; k++)
    if (changed || seen[k] != va[k]) {
      seen[k] = va[k];
      changed = 1;
    }
  if (!changed) return 0;
  for (k = 0; k <= nprc_; k++) calcCoef[k] = 1;
  return calcFunc() ? FUCTION_ERROR : 0;
}

/* The mean of smpl over the permutations of identical outgoing particles
   among positions d..n-1 (0-based) of p, each particle swapped in turn into
   position d with every later one of the same name. */
static double identical_average(int nsub, double *p, int d, int n, char names[][7], int *err)
{
  double sum, swap;
  int count = 1, j, k;
  if (d >= n - 1) return smpl(nsub, p, err);
  sum = identical_average(nsub, p, d + 1, n, names, err);
  for (j = d + 1; j < n; j++)
    if (strcmp(names[j], names[d]) == 0) {
      for (k = 0; k < 4; k++) swap = p[4 * d + k], p[4 * d + k] = p[4 * j + k], p[4 * j + k] = swap;
      sum += identical_average(nsub, p, d + 1, n, names, err);
      for (k = 0; k < 4; k++) swap = p[4 * d + k], p[4 * d + k] = p[4 * j + k], p[4 * j + k] = swap;
      count++;
    }
  return sum / count;
}

double sqme(int nsub, const double *momenta, int *err)
{
  double p[4 * 6], value;
  char names[6][7];
  int n = nin_ + nout_, k;
  *err = follow_parameters();
  if (*err) return 0;
  for (k = 0; k < n; k++) pinf_(nsub, k + 1, names[k], NULL);
  memcpy(p, momenta, sizeof(double) * 4 * n);
  value = identical_average(nsub, p, nin_, n, names, err);
  calcCoef[nsub] = 0;
  return value;
}
