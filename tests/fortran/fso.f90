! A Fortran program of a user of the library: the two records of a 9 x 4 run (DAY
! 172, GMT 0, DELT 3600, records at steps 6 and 12), each value's bits in
! hexadecimal on a line of its own, then the code and text of a refused run (NT3
! beyond NT1), then the bits of the same run on the almanac's orbit of 2001.
program fso
  use iso_c_binding, only: c_int, c_long, c_double, c_int64_t, c_char, c_null_ptr, c_null_char
  use veldran, only: veldran_fso, veldran_fso_orbit, VELDRAN_ORBIT_ALMANAC, VELDRAN_CALENDAR_365_DAY
  implicit none
  real(c_double) :: out(9, 4, 2)
  character(kind=c_char) :: message(200)
  integer(c_int) :: rc
  integer :: n

  rc = veldran_fso(4_c_int, 9_c_int, c_null_ptr, 172.0_c_double, 0.0_c_double, 3600.0_c_double, &
                   1_c_long, 1361.0_c_double, 6_c_int64_t, 6_c_int64_t, 2_c_int64_t, 0_c_int64_t, &
                   -1_c_int64_t, out, size(out, kind=c_int64_t), 1_c_int, message, 200_c_int)
  if (rc /= 0) stop 1
  write (*, '(Z16.16)') transfer(out, [0_c_int64_t], size(out))  ! point, row, record

  rc = veldran_fso(4_c_int, 9_c_int, c_null_ptr, 172.0_c_double, 0.0_c_double, 3600.0_c_double, &
                   1_c_long, 1361.0_c_double, 6_c_int64_t, 12_c_int64_t, 2_c_int64_t, 0_c_int64_t, &
                   -1_c_int64_t, out, size(out, kind=c_int64_t), 1_c_int, message, 200_c_int)
  n = 0
  do while (n < 200)
    if (message(n + 1) == c_null_char) exit
    n = n + 1
  end do
  write (*, '(a, i0, 1x, 200a)') 'refused ', rc, message(1:n)

  rc = veldran_fso_orbit(4_c_int, 9_c_int, c_null_ptr, 172.0_c_double, 0.0_c_double, &
                         3600.0_c_double, 1_c_long, 1361.0_c_double, 6_c_int64_t, 6_c_int64_t, &
                         2_c_int64_t, 0_c_int64_t, -1_c_int64_t, out, size(out, kind=c_int64_t), &
                         1_c_int, VELDRAN_ORBIT_ALMANAC, 0.0_c_double, 0.0_c_double, &
                         0.0_c_double, 2001_c_long, VELDRAN_CALENDAR_365_DAY, message, 200_c_int)
  if (rc /= 0) stop 2
  write (*, '(Z16.16)') transfer(out, [0_c_int64_t], size(out))  ! point, row, record
end program fso
