10 REM standard speed test
20 FOR i=1 TO 10: PRINT i, i*i: NEXT i
30 GO TO 10
