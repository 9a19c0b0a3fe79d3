* n_quorvel (Fortran): the squared matrix element of the Fortran code that
* Quorvel wrote into "results", at the points read from standard input.
* Built by "launch__n_quorvel f" with the generated service.f, sqme.f and
* the d, c and f files; with -DQUADRUPLE for the Real*16 code, whose SQME
* takes REAL*16 momenta. SQME returns DOUBLE PRECISION in both; the
* Real*16 program prints, after calling it, the same mean computed from
* SMPL in REAL*16 (AVERAGE below), with all its 33 digits.
*
* Arguments: NAME=VALUE sets an independent model parameter (or Sqrt(S))
* before the first point; the values written with the code (VINI) hold for
* the others. gwidth=0|1 and rwidth=0|1 set the width switches GWIDTH and
* RWIDTH of the code (both 0 by default), as for the C program.
* "n_quorvel -order" prints the order in which every subprocess takes the
* momenta, one line per subprocess ("1  e1 E1 -> A e2 E2"), and ends:
* PINF's names, the incoming ones first, then the outgoing ones in the
* order of the model's particle table, not as the process was typed.
* Input: one point per line,
*     nsub  E1 px1 py1 pz1  E2 px2 py2 pz2  ...
* nsub the subprocess number (1..NPRC()), then the 4-momenta in GeV of all
* NIN()+NOUT() particles in that order. Output: one line per point with the
* squared matrix element; a value that is not a finite number (a zero
* denominator) is printed as it is, named on standard error, and makes the
* exit status 1. Input that is not of this form stops the program with
* status 2.
      PROGRAM NQUORV
#ifdef QUADRUPLE
      IMPLICIT REAL*16 (A-H,O-Z)
#else
      IMPLICIT DOUBLE PRECISION (A-H,O-Z)
#endif
      DOUBLE PRECISION SQME
      DIMENSION P(0:3,6)
      CHARACTER*2000 LINE
      INTEGER ISTAT,IPOINT,NSUB,N,I,J,IOS
      N=NIN()+NOUT()
      CALL VINI
      IF (COMMAND_ARGUMENT_COUNT().EQ.1) THEN
        CALL GET_COMMAND_ARGUMENT(1,LINE)
        IF (LINE.EQ.'-order') THEN
          CALL ORDER(N)
          CALL EXIT(0)
        ENDIF
      ENDIF
      DO 1 I=1,COMMAND_ARGUMENT_COUNT()
        CALL GET_COMMAND_ARGUMENT(I,LINE)
        CALL SETARG(LINE)
1     CONTINUE
      ISTAT=0
      IPOINT=0
2     READ(*,'(A)',IOSTAT=IOS) LINE
      IF (IOS.NE.0) GOTO 9
      IF (LINE.EQ.' ') GOTO 2
      IPOINT=IPOINT+1
      READ(LINE,*,IOSTAT=IOS) NSUB,((P(I,J),I=0,3),J=1,N)
      IF (IOS.NE.0) THEN
        WRITE(0,'(A,I0,A,I0,A)') 'n_quorvel: point ',IPOINT,
     >    ': the subprocess number and ',4*N,
     >    ' momentum components expected'
        CALL EXIT(2)
      ENDIF
      IF (NSUB.LT.1.OR.NSUB.GT.NPRC()) THEN
        WRITE(0,'(A,I0,A,I0,A,I0,A)') 'n_quorvel: point ',IPOINT,
     >    ': no subprocess ',NSUB,' (1..',NPRC(),')'
        CALL EXIT(2)
      ENDIF
      VALUE=SQME(NSUB,P)
#ifdef QUADRUPLE
      VALUE=AVERAGE(NSUB,NIN()+1,N)
#endif
      IF (.NOT.(ABS(VALUE).LE.HUGE(VALUE))) THEN
        WRITE(0,'(A,I0,A)') 'n_quorvel: point ',IPOINT,
     >    ': zero denominator'
        ISTAT=1
      ENDIF
#ifdef QUADRUPLE
      WRITE(*,'(ES42.33E3)') VALUE
#else
      WRITE(*,'(ES23.15E3)') VALUE
#endif
      GOTO 2
9     CALL EXIT(ISTAT)
      END

* Sets the width switch or the parameter named by the text before "=" in
* the argument to the number after it; stops with status 2 on a fault.
      SUBROUTINE SETARG(ARG)
      CHARACTER*(*) ARG
      CHARACTER*6 NAME
      DOUBLE PRECISION VALUE,VAL,SQRTS
      LOGICAL GWIDTH,RWIDTH
      INTEGER IEQ,K,IOS
      COMMON/WDTH/ GWIDTH,RWIDTH
      COMMON/SQS/SQRTS
      IEQ=INDEX(ARG,'=')
      IF (IEQ.LT.2) THEN
        WRITE(0,'(3A)') 'n_quorvel: "',TRIM(ARG),'" is not NAME=VALUE'
        CALL EXIT(2)
      ENDIF
      IF (ARG(1:IEQ-1).EQ.'gwidth'.OR.ARG(1:IEQ-1).EQ.'rwidth') THEN
        IF (ARG(IEQ+1:).NE.'0'.AND.ARG(IEQ+1:).NE.'1') THEN
          WRITE(0,'(3A)') 'n_quorvel: "',TRIM(ARG),
     >      '": a width switch is 0 or 1'
          CALL EXIT(2)
        ENDIF
        IF (ARG(1:1).EQ.'g') GWIDTH=ARG(IEQ+1:).EQ.'1'
        IF (ARG(1:1).EQ.'r') RWIDTH=ARG(IEQ+1:).EQ.'1'
        RETURN
      ENDIF
      READ(ARG(IEQ+1:),*,IOSTAT=IOS) VALUE
      IF (IOS.NE.0) THEN
        WRITE(0,'(3A)') 'n_quorvel: "',TRIM(ARG(IEQ+1:)),
     >    '" is not a number'
        CALL EXIT(2)
      ENDIF
      IF (ARG(1:IEQ-1).EQ.'Sqrt(S)') THEN
        SQRTS=VALUE
        RETURN
      ENDIF
      DO 1 K=1,NVAR()
        CALL VINF(K,NAME,VAL)
        IF (IEQ.LE.7.AND.ARG(1:IEQ-1).EQ.NAME) THEN
          CALL ASGN(K,VALUE)
          RETURN
        ENDIF
1     CONTINUE
      WRITE(0,'(3A)') 'n_quorvel: no independent parameter "',
     >  ARG(1:IEQ-1),'"'
      CALL EXIT(2)
      END

* The momentum order of every subprocess, as the C program prints it.
      SUBROUTINE ORDER(N)
      INTEGER N,K,M,L
      CHARACTER*6 PINF
      CHARACTER*200 TEXT
      DO 1 K=1,NPRC()
        WRITE(TEXT,'(I0)') K
        L=LEN_TRIM(TEXT)+1
        DO 2 M=1,N
          TEXT(L+2:)=PINF(K,M)
          L=LEN_TRIM(TEXT)
          IF (M.EQ.NIN()) THEN
            TEXT(L+2:)='->'
            L=LEN_TRIM(TEXT)
          ENDIF
2       CONTINUE
        WRITE(*,'(A)') TRIM(TEXT)
1     CONTINUE
      END

#ifdef QUADRUPLE
* The mean of SMPL over the orders of the identical outgoing particles
* from position K on (equal names by PINF), each swapped in turn into K:
* the average SQME takes, at the scalar products SQME left in COMMON
* /SCLR/ (a swap of identical particles leaves the mean as it is).
      RECURSIVE FUNCTION AVERAGE(NSUB,K,N) RESULT(VALUE)
      IMPLICIT REAL*16 (A-H,O-Z)
      INTEGER NSUB,K,N,J,NORDER
      CHARACTER*6 PINF
      IF (K.GE.N) THEN
        VALUE=SMPL(NSUB)
        RETURN
      ENDIF
      VALUE=AVERAGE(NSUB,K+1,N)
      NORDER=1
      DO 1 J=K+1,N
        IF (PINF(NSUB,J).EQ.PINF(NSUB,K)) THEN
          CALL SWAP(K,J)
          VALUE=VALUE+AVERAGE(NSUB,K+1,N)
          CALL SWAP(K,J)
          NORDER=NORDER+1
        ENDIF
1     CONTINUE
      VALUE=VALUE/NORDER
      END
#endif
