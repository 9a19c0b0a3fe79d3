/* Times the squared matrix element of the C code written into "results":
   reads all points first (as the driver n_quorvel reads them: subprocess
   number, then the 4-momenta of every particle), then evaluates them in a
   loop until at least one second has passed, and prints
       <evaluations per second> <sum of the values of the first pass>
   so that the caller can check that it evaluated the same points.
   Compiled by bench/numerical with the generated files and the package. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "out_ext.h"

static double seconds_now(void)
{
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

int main(void)
{
  int n = nin_ + nout_, count = 0, capacity = 1024, nsub, k, err;
  double *momenta = malloc(sizeof(double) * 4 * n * capacity), sum = 0, start, elapsed;
  int *subprocess = malloc(sizeof(int) * capacity);
  long evaluations = 0;
  while (scanf("%d", &nsub) == 1) {
    if (count == capacity) {
      capacity *= 2;
      momenta = realloc(momenta, sizeof(double) * 4 * n * capacity);
      subprocess = realloc(subprocess, sizeof(int) * capacity);
    }
    subprocess[count] = nsub;
    for (k = 0; k < 4 * n; k++)
      if (scanf("%lf", &momenta[4 * n * count + k]) != 1) return 2;
    count++;
  }
  if (count == 0) return 2;
  start = seconds_now();
  do {
    for (k = 0; k < count; k++) {
      double value = sqme(subprocess[k], momenta + 4 * n * k, &err);
      if (evaluations < count) sum += value;
      evaluations++;
    }
    elapsed = seconds_now() - start;
  } while (elapsed < 1);
  printf("%.6g %.15E\n", evaluations / elapsed, sum);
  free(momenta);
  free(subprocess);
  return 0;
}
