! The cross-front case (run.h) through the Fortran module veldran.
program fronts
  use, intrinsic :: iso_c_binding, only: c_double
  use veldran
  implicit none
  character(len=256) :: a(23)
  character(len=300) :: msg
  type(veldran_grid) :: grid
  type(veldran_card) :: card
  type(veldran_steps) :: steps
  type(veldran_orbit) :: orbit
  type(veldran_run) :: run
  real(c_double), allocatable :: lat(:), plat(:), plon(:)
  real(c_double), allocatable, target :: out(:, :, :)
  real(c_double), pointer :: flat(:, :)   ! out as (point, record) of a set of points
  integer :: i, j, ilat, ilg1, nout, k0, count, records, rc, unit, quantity, mean
  logical :: pointset

  if (command_argument_count() /= 23) then
    write (0, '(a, i0, a)') 'fronts_f: 23 arguments expected, ', command_argument_count(), ' given'
    stop 2
  end if
  do i = 1, 23
    call get_command_argument(i, a(i))
  end do
  read (a(2), *) ilat
  read (a(3), *) ilg1
  allocate (lat(ilat))
  do j = 0, ilat - 1
    lat(j + 1) = -90d0 + 180d0 * j / (ilat - 1)
  end do
  pointset = a(1) == 'points'
  allocate (plat(ilat * ilg1), plon(ilat * ilg1))
  do j = 0, ilat - 1
    do i = 0, ilg1 - 1
      plat(j * ilg1 + i + 1) = lat(j + 1)
      plon(j * ilg1 + i + 1) = 360d0 * i / (ilg1 - 1)
    end do
  end do
  if (a(1) == 'gauss') then
    grid = veldran_gaussian_grid(ilat, ilg1)
  else if (pointset) then
    grid = veldran_point_grid(plat, plon)
  else
    grid = veldran_latitude_grid(lat, ilg1)
  end if
  read (a(4), *) card%day
  read (a(5), *) card%gmt
  read (a(6), *) card%delt
  read (a(7), *) card%incday
  read (a(8), *) card%solarc
  read (a(9), *) steps%nt1
  read (a(10), *) steps%nt3
  read (a(11), *) steps%nout
  nout = int(steps%nout)
  orbit = veldran_orbit(kind=VELDRAN_ORBIT_LEGACY)
  if (a(12) == 'elements') orbit = veldran_elements_orbit(dble_of(a(13)), dble_of(a(14)), dble_of(a(15)))
  if (a(12) == 'almanac') orbit = veldran_almanac_orbit(int_of(a(16)), int_of(a(17)))
  k0 = int_of(a(19))
  count = int_of(a(20))
  quantity = int_of(a(21))
  mean = int_of(a(22))
  records = count
  if (a(18) == 'run' .or. count < 0) records = nout - k0
  if (a(18) == 'run') records = nout
  allocate (out(ilg1, ilat, records))
  flat(1:ilg1 * ilat, 1:records) => out
  if (a(18) == 'run') then
    call veldran_run_open(grid, card, steps, run, rc, msg, orbit, quantity, mean)
    i = 0
    if (rc == 0 .and. pointset) then
      do while (veldran_run_next(run, flat(:, i + 1), rc, msg))
        i = i + 1
        if (i == records) exit
      end do
      call veldran_run_close(run)
    else if (rc == 0) then
      do while (veldran_run_next(run, out(:, :, i + 1), rc, msg))
        i = i + 1
        if (i == records) exit
      end do
      call veldran_run_close(run)
    end if
  else if (pointset) then
    call veldran_fso(grid, card, steps, flat, rc, msg, k0=k0, count=count, orbit=orbit, &
                     quantity=quantity, mean=mean)
  else
    call veldran_fso(grid, card, steps, out, rc, msg, k0=k0, count=count, orbit=orbit, &
                     quantity=quantity, mean=mean)
  end if
  if (rc /= 0) then
    write (0, '(a, i0, 1x, a)') 'fronts_f: ', rc, trim(msg)
    stop 1
  end if
  open (newunit=unit, file=trim(a(23)), access='stream', form='unformatted', status='replace')
  write (unit) out
  close (unit)
  deallocate (lat, plat, plon, out)   ! a main program's arrays are not freed at its end

contains

  double precision function dble_of(s)
    character(*), intent(in) :: s
    read (s, *) dble_of
  end function dble_of

  integer function int_of(s)
    character(*), intent(in) :: s
    read (s, *) int_of
  end function int_of

end program fronts
