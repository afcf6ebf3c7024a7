! A Fortran program of a user of the library, through the module veldran: the cases
! of the C entry's test (capi_test.cpp), each as a block "= name status message"
! followed by the bits of the values it wrote in hexadecimal, one a line. The run: a
! 9 x 4 Gaussian grid, DAY 172, GMT 0, DELT 3600, records at steps 6, 12 and 18.
program fso
  use, intrinsic :: iso_c_binding, only: c_double, c_int64_t
  use veldran
  implicit none
  type(veldran_grid) :: gaussian, latitudes, points
  type(veldran_card) :: card
  type(veldran_steps) :: steps
  type(veldran_orbit) :: orbit
  type(veldran_run) :: run
  real(c_double) :: out(9, 4, 3), lat5(9, 5, 3), big(9, 4, 6), wide(8, 4, 3), row(9, 3), &
                    recs(9, 4, 4), p(5, 3)
  character(len=300) :: msg
  character(len=12) :: cut
  integer :: rc, k

  gaussian = veldran_gaussian_grid(4, 9)
  latitudes = veldran_latitude_grid([-90d0, -30d0, 10d0, 50d0, 90d0], 9)
  card = veldran_card(day=172d0, gmt=0d0, delt=3600d0, solarc=1361d0)
  steps = veldran_steps(6, 6, 3)
  points = veldran_point_grid([-90d0, -30d0, 10d0, 50d0, 90d0], [0d0, 100d0, 200d0, -50d0, 725d0])

  call veldran_fso(gaussian, card, steps, out, status=rc, errmsg=msg)
  call block('legacy', rc, msg, out)
  call veldran_fso(gaussian, card, steps, out, rc, msg, k0=1, count=2, &
                   orbit=veldran_elements_orbit(0.034d0, 22.1d0, 90d0))
  call block('elements', rc, msg, out(:, :, 1:2))
  call veldran_fso(latitudes, card, steps, lat5, rc, msg, threads=2, &
                   orbit=veldran_almanac_orbit(2001))
  call block('almanac', rc, msg, lat5)

  ! Record by record, into consecutive records of recs (one more than the run's).
  call veldran_run_open(gaussian, card, steps, run, rc, msg, &
                        veldran_almanac_orbit(2000, VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN))
  k = 0
  if (rc == 0) then
    do while (veldran_run_next(run, recs(:, :, k + 1), rc, msg))
      k = k + 1
      if (k == size(recs, 3)) exit
    end do
  end if
  if (rc == 0) write (msg, '(i0, 1x, i0)') veldran_run_record(run), veldran_run_nout(run)
  call veldran_run_close(run)
  call block('run', rc, msg, recs(:, :, 1:k))

  ! Every other record of a larger array: filled through a copy.
  big = -1
  call veldran_fso(gaussian, card, steps, big(:, :, 1:5:2), rc, msg)
  call block('noncontiguous', rc, msg, big(:, :, 1:5:2))
  if (any(big(:, :, 2:6:2) /= -1)) call block('noncontiguous-beyond', 1, 'written', big)

  ! Errors: the code and text.
  call veldran_fso(gaussian, card, veldran_steps(6, 12, 2), out, rc, msg)
  call block('refused', rc, msg)
  call veldran_fso(gaussian, card, steps, out, rc, msg, k0=4)
  call block('k0', rc, msg)
  call veldran_fso(gaussian, card, steps, out, rc, msg, k0=1, count=3)
  call block('count', rc, msg)
  call veldran_fso(gaussian, card, steps, out(:, :, 1:1), rc, msg)
  call block('short', rc, msg)
  orbit%kind = 7
  call veldran_fso(gaussian, card, steps, out, rc, msg, orbit=orbit)
  call block('kind', rc, msg)
  call veldran_fso(gaussian, card, steps, out, rc, msg, orbit=veldran_almanac_orbit(2001, 5))
  call block('calendar', rc, msg)
  call veldran_fso(gaussian, card, steps, wide, rc, msg)
  call block('shape', rc, msg)
  call veldran_fso(gaussian, card, veldran_steps(6, 12, 2), out, rc, cut)
  call block('errmsg', rc, cut)
  call veldran_run_open(gaussian, card, veldran_steps(6, 12, 2), run, rc, msg)
  call block('runrefused', rc, msg)
  call veldran_run_open(gaussian, card, steps, run, rc, msg)
  if (rc == 0) then
    if (veldran_run_next(run, row, rc, msg)) rc = 0
  end if
  call veldran_run_close(run)
  call block('runshape', rc, msg)
  ! A record of rows asked for as a set of points, and the other way round.
  call veldran_run_open(gaussian, card, steps, run, rc, msg)
  if (rc == 0) then
    if (veldran_run_next(run, p(:, 1), rc, msg)) rc = 0
  end if
  call veldran_run_close(run)
  call block('rowsnextaspoints', rc, msg)
  call veldran_run_open(points, card, steps, run, rc, msg)
  if (rc == 0) then
    if (veldran_run_next(run, row, rc, msg)) rc = 0
  end if
  call veldran_run_close(run)
  call block('pointsnextasrows', rc, msg)
  call veldran_fso(points, card, steps, p, rc, msg, threads=2)
  call block('points', rc, msg, reshape(p, [5, 1, 3]))
  call veldran_run_open(points, card, steps, run, rc, msg, veldran_almanac_orbit(2001))
  call pointblock('pointrun', run, rc, msg)
  call veldran_fso(gaussian, card, steps, out, rc, msg, quantity=VELDRAN_QUANTITY_COSZ)
  call block('cosz', rc, msg, out)
  call veldran_run_open(points, card, steps, run, rc, msg, quantity=VELDRAN_QUANTITY_LIT_FRACTION)
  call pointblock('pointlit', run, rc, msg)
  call veldran_fso(gaussian, card, steps, out, rc, msg, threads=2, orbit=veldran_almanac_orbit(2001), &
                   mean=VELDRAN_MEAN_CONTINUOUS)
  call block('continuous', rc, msg, out)
  call veldran_run_open(points, card, steps, run, rc, msg, quantity=VELDRAN_QUANTITY_LIT_FRACTION, &
                        mean=VELDRAN_MEAN_CONTINUOUS)
  call pointblock('pointarc', run, rc, msg)
  call veldran_fso(points, card, steps, p(1:4, :), rc, msg)
  call block('pointshape', rc, msg)
  call veldran_fso(points, card, steps, out, rc, msg)
  call block('pointsasrows', rc, msg)
  call veldran_fso(gaussian, card, steps, p, rc, msg)
  call block('rowsaspoints', rc, msg)
  if (veldran_run_next(run, out(:, :, 1), rc, msg)) rc = 0
  call block('nullrun', rc, msg)

  ! The module's constants, for the test to hold against veldran.h.
  write (msg, '(12(i0, 1x))') VELDRAN_UNREPRESENTABLE, VELDRAN_BADARGUMENT, VELDRAN_ORBIT_LEGACY, &
    VELDRAN_ORBIT_ELEMENTS, VELDRAN_ORBIT_ALMANAC, VELDRAN_CALENDAR_NOLEAP, &
    VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN, VELDRAN_QUANTITY_FSO, VELDRAN_QUANTITY_COSZ, &
    VELDRAN_QUANTITY_LIT_FRACTION, VELDRAN_MEAN_STEP, VELDRAN_MEAN_CONTINUOUS
  call block('constants', 0, msg)

contains

  ! The records of an open run of the 5 points, then closes it.
  subroutine pointblock(name, run, status, text)
    character(*), intent(in) :: name
    type(veldran_run), intent(inout) :: run
    integer, intent(inout) :: status
    character(*), intent(inout) :: text
    real(c_double) :: recs(5, 4)
    integer :: n
    n = 0
    if (status == 0) then
      do while (veldran_run_next(run, recs(:, n + 1), status, text))
        n = n + 1
      end do
    end if
    call veldran_run_close(run)
    call block(name, status, text, reshape(recs(:, 1:n), [5, 1, n]))
  end subroutine pointblock

  subroutine block(name, status, text, values)
    character(*), intent(in) :: name, text
    integer, intent(in) :: status
    real(c_double), intent(in), optional :: values(:, :, :)
    write (*, '(a, 1x, a, 1x, i0, 1x, a)') '=', name, status, trim(text)
    if (present(values)) write (*, '(Z16.16)') transfer(values, [0_c_int64_t], size(values))
  end subroutine block

end program fso
