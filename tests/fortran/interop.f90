! Reads and writes sequential unformatted files of labelled records with the
! Fortran runtime, for the interoperability test of the record routines.
!   interop write <convert> <file>   two record pairs of 64-bit words
!   interop read  <convert> <file>   prints every word of the first two pairs
program interop
  implicit none
  integer(8) :: lab(8), dat(3)
  integer :: k
  character(len=16) :: mode, conv
  character(len=256) :: fname

  call get_command_argument(1, mode)
  call get_command_argument(2, conv)
  call get_command_argument(3, fname)
  if (trim(mode) == 'write') then
    open(10, file=trim(fname), form='unformatted', access='sequential', status='replace', &
         convert=trim(conv))
    ! "GRID" and " FSO" as stored character words
    lab = [int(z'4752494420202020', 8), 48_8, int(z'2046534F20202020', 8), 1_8, 3_8, 1_8, 0_8, 0_8]
    dat = [11_8, -12_8, 4611686018427387904_8]
    write(10) lab
    write(10) dat
    lab(2) = 96_8
    dat = [21_8, 22_8, 23_8]
    write(10) lab
    write(10) dat
    close(10)
  else
    open(10, file=trim(fname), form='unformatted', access='sequential', status='old', &
         convert=trim(conv))
    do k = 1, 2
      read(10) lab
      read(10) dat
      write(*, '(8(i0,1x))') lab
      write(*, '(3(i0,1x))') dat
    end do
    close(10)
  end if
end program interop
