* QSQRT and QFLOAT, the square root and the integer conversion that the
* Real*16 code of Quorvel calls as DSQRT and DFLOAT are called in the
* Real*8 code. gfortran has neither as an intrinsic, so the Fortran
* program is linked with these; a compiler that has them takes its own.
      FUNCTION QSQRT(X)
      REAL*16 QSQRT,X
      QSQRT=SQRT(X)
      END

      FUNCTION QFLOAT(I)
      REAL*16 QFLOAT
      INTEGER I
      QFLOAT=I
      END
