! VELDRAN insolation from Fortran: the interval means of the program veldran on the
! caller's grid and clock, over the C entry <veldran/veldran.h> in the words of the
! C++ interface <veldran/insolation.h>: a grid, a card, the steps, an orbit,
! veldran_fso for any records of a run and veldran_run for one record at a time.
! Compile this module with the program and link libveldran_insolation.a and the
! C++ runtime (gfortran ... -lveldran_insolation -lstdc++).
!
!   use veldran
!   type(veldran_grid) :: grid
!   real(c_double) :: fso(193, 96, 4)                    ! point, row, record
!   grid = veldran_gaussian_grid(96, 193)
!   call veldran_fso(grid, veldran_card(day=172d0, gmt=0d0, delt=1800d0, solarc=1361d0), &
!                    veldran_steps(12, 12, 4), fso, status=rc, errmsg=msg)
!
! Every procedure gives status 0 or a code: the program's refusal codes (-1 DELT
! outside 1 to 86399 seconds, -3 an interval that would begin before step 0, -5 a
! grid of fewer than 2 rows or 2 points a row or beyond the library's limits, -6
! steps that do not increase, -7 a clock that leaves the range of a 64-bit integer),
! VELDRAN_UNREPRESENTABLE (a value no 64-bit integer or real holds) or
! VELDRAN_BADARGUMENT (an argument out of range); errmsg gets its text (blank on
! success, cut to its length).
!
! include/veldran/: installed; the library's public interface.
module veldran
  use, intrinsic :: iso_c_binding, only: c_int, c_long, c_double, c_int64_t, c_char, c_ptr, &
                                          c_null_ptr, c_null_char, c_loc, c_associated
  implicit none
  private

  ! The codes and names of veldran.h, with its values.
  integer, parameter, public :: VELDRAN_UNREPRESENTABLE = 2, VELDRAN_BADARGUMENT = 3
  integer, parameter, public :: VELDRAN_ORBIT_LEGACY = 0, VELDRAN_ORBIT_ELEMENTS = 1, &
                                VELDRAN_ORBIT_ALMANAC = 2
  integer, parameter, public :: VELDRAN_CALENDAR_NOLEAP = 0, &
                                VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN = 1
  ! What the records hold (quantity=): the flux, the cosine of the zenith angle where
  ! the program counts it (0 elsewhere), the fraction of lit steps.
  integer, parameter, public :: VELDRAN_QUANTITY_FSO = 0, VELDRAN_QUANTITY_COSZ = 1, &
                                VELDRAN_QUANTITY_LIT_FRACTION = 2
  ! How a record averages over its interval (mean=): over its model steps (the
  ! program's values), or the exact time mean, integrated over the hour angle.
  integer, parameter, public :: VELDRAN_MEAN_STEP = 0, VELDRAN_MEAN_CONTINUOUS = 1

  ! The grid (veldran_gaussian_grid, veldran_latitude_grid): ilat rows from south to
  ! north, ilg1 points a row from 0 degrees east at 360 / (ilg1 - 1) degrees apart,
  ! the last point repeating the first. It keeps its own copy of the latitudes
  ! (degrees), not allocated for the Gaussian grid. Or a set of points anywhere
  ! (veldran_point_grid, pointset .true.): size(lat) points at lat and lon, a record
  ! one value a point; ilat and ilg1 are then 0.
  type, public :: veldran_grid
    integer :: ilat = 0, ilg1 = 0
    real(c_double), allocatable :: lat(:)
    logical :: pointset = .false.
    real(c_double), allocatable :: lon(:)
  end type veldran_grid

  ! The five values of the program's card, with its rules: delt and gmt x 3600 are
  ! used as whole seconds, solarc 0 or less is 1370. day and gmt are the instant of
  ! step nt1, the first record's step: the end of its interval, not its start.
  ! incday 0 holds one day for the whole run: the day the clock starts on, at the
  ! start of the first interval. veldran_card(day=172d0, gmt=0d0, delt=1800d0,
  ! solarc=1361d0), say; incday 1 unless given.
  type, public, bind(C) :: veldran_card
    real(c_double) :: day = 1, gmt = 0, delt = 0
    integer(c_long) :: incday = 1
    real(c_double) :: solarc = 0
  end type veldran_card

  ! The output steps: record k (0 based) ends at model step nt1 + k nt3, for nout
  ! records, the run's total. veldran_steps(nt1, nt3, nout) takes any integers.
  type, public, bind(C) :: veldran_steps
    integer(c_int64_t) :: nt1, nt3, nout
  end type veldran_steps

  ! The orbit of the Sun: the program's (the default, its values bit for bit), the
  ! program's formula with other elements (veldran_elements_orbit), or the
  ! Astronomical Almanac's Sun at each step's instant (veldran_almanac_orbit).
  type, public, bind(C) :: veldran_orbit
    integer(c_int) :: kind = VELDRAN_ORBIT_LEGACY
    real(c_double) :: eccentricity = 0, obliquity = 0, perihelion = 0
    integer(c_long) :: year = 1
    integer(c_int) :: calendar = VELDRAN_CALENDAR_NOLEAP
  end type veldran_orbit

  ! A run record by record (veldran_run_open, veldran_run_next, veldran_run_close).
  ! A copy of an open run names the same run: close it once.
  type, public :: veldran_run
    private
    type(c_ptr) :: handle = c_null_ptr
    integer :: ilat = 0, ilg1 = 0
    integer(c_int64_t) :: npoints = -1  ! of a set of points; -1 rows
  end type veldran_run

  public :: veldran_gaussian_grid, veldran_latitude_grid, veldran_point_grid, &
            veldran_elements_orbit, veldran_almanac_orbit, veldran_fso, veldran_run_open, &
            veldran_run_next, veldran_run_record, veldran_run_nout, veldran_run_close

  ! veldran_fso into out(ilg1, ilat, records) of rows, out(points, records) of a set
  ! of points; veldran_run_next into out(ilg1, ilat) or out(points).
  interface veldran_fso
    module procedure fso_rows, fso_points
  end interface veldran_fso
  interface veldran_run_next
    module procedure next_rows, next_points
  end interface veldran_run_next

  ! veldran_grid as the C entry takes it, and a set of points.
  type, bind(C) :: cgrid
    integer(c_int) :: ilat, ilg1
    type(c_ptr) :: lat_deg
  end type cgrid
  type, bind(C) :: cpoints
    integer(c_int64_t) :: n
    type(c_ptr) :: lat_deg, lon_deg
  end type cpoints

  integer, parameter :: MSGLEN = 1024

  interface
    integer(c_int) function c_fso(quantity, mean, grid, card, steps, k0, count, out, size, threads, &
                                  orbit, msg, msglen) bind(C, name="veldran_fso_mean")
      import :: c_int, c_int64_t, c_double, c_char, cgrid, veldran_card, veldran_steps, &
                veldran_orbit
      integer(c_int), value :: quantity, mean
      type(cgrid), intent(in) :: grid
      type(veldran_card), intent(in) :: card
      type(veldran_steps), intent(in) :: steps
      integer(c_int64_t), value :: k0, count
      real(c_double), intent(inout) :: out(*)
      integer(c_int64_t), value :: size
      integer(c_int), value :: threads
      type(veldran_orbit), intent(in), optional :: orbit
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_int), value :: msglen
    end function c_fso

    integer(c_int) function c_point_fso(quantity, mean, points, card, steps, k0, count, out, size, &
                                        threads, orbit, msg, msglen) &
      bind(C, name="veldran_point_fso_mean")
      import :: c_int, c_int64_t, c_double, c_char, cpoints, veldran_card, veldran_steps, &
                veldran_orbit
      integer(c_int), value :: quantity, mean
      type(cpoints), intent(in) :: points
      type(veldran_card), intent(in) :: card
      type(veldran_steps), intent(in) :: steps
      integer(c_int64_t), value :: k0, count
      real(c_double), intent(inout) :: out(*)
      integer(c_int64_t), value :: size
      integer(c_int), value :: threads
      type(veldran_orbit), intent(in), optional :: orbit
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_int), value :: msglen
    end function c_point_fso

    integer(c_int) function c_point_run_open(quantity, mean, points, card, steps, orbit, run, msg, &
                                             msglen) bind(C, name="veldran_point_run_open_mean")
      import :: c_int, c_char, c_ptr, cpoints, veldran_card, veldran_steps, veldran_orbit
      integer(c_int), value :: quantity, mean
      type(cpoints), intent(in) :: points
      type(veldran_card), intent(in) :: card
      type(veldran_steps), intent(in) :: steps
      type(veldran_orbit), intent(in), optional :: orbit
      type(c_ptr), intent(out) :: run
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_int), value :: msglen
    end function c_point_run_open

    integer(c_int) function c_run_open(quantity, mean, grid, card, steps, orbit, run, msg, msglen) &
      bind(C, name="veldran_run_open_mean")
      import :: c_int, c_char, c_ptr, cgrid, veldran_card, veldran_steps, veldran_orbit
      integer(c_int), value :: quantity, mean
      type(cgrid), intent(in) :: grid
      type(veldran_card), intent(in) :: card
      type(veldran_steps), intent(in) :: steps
      type(veldran_orbit), intent(in), optional :: orbit
      type(c_ptr), intent(out) :: run
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_int), value :: msglen
    end function c_run_open

    integer(c_int) function c_run_next(run, out, size, msg, msglen) &
      bind(C, name="veldran_run_next")
      import :: c_int, c_int64_t, c_double, c_char, c_ptr
      type(c_ptr), value :: run
      real(c_double), intent(inout) :: out(*)
      integer(c_int64_t), value :: size
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_int), value :: msglen
    end function c_run_next

    integer(c_int64_t) function c_run_record(run) bind(C, name="veldran_run_record")
      import :: c_int64_t, c_ptr
      type(c_ptr), value :: run
    end function c_run_record

    integer(c_int64_t) function c_run_nout(run) bind(C, name="veldran_run_nout")
      import :: c_int64_t, c_ptr
      type(c_ptr), value :: run
    end function c_run_nout

    subroutine c_run_close(run) bind(C, name="veldran_run_close")
      import :: c_ptr
      type(c_ptr), value :: run
    end subroutine c_run_close
  end interface

contains

  ! The Gaussian grid of ilat rows (2 to 2560; up to 96 rows the program's, bit for
  ! bit), ilg1 points a row.
  function veldran_gaussian_grid(ilat, ilg1) result(grid)
    integer, intent(in) :: ilat, ilg1
    type(veldran_grid) :: grid
    grid%ilat = ilat
    grid%ilg1 = ilg1
  end function veldran_gaussian_grid

  ! Rows at the latitudes lat (degrees, south to north, poles included), ilg1 points
  ! a row.
  function veldran_latitude_grid(lat, ilg1) result(grid)
    real(c_double), intent(in) :: lat(:)
    integer, intent(in) :: ilg1
    type(veldran_grid) :: grid
    grid%ilat = size(lat)
    grid%ilg1 = ilg1
    allocate (grid%lat, source=lat)
  end function veldran_latitude_grid

  ! A set of points at latitudes lat (degrees north, -90 to 90) and longitudes lon
  ! (degrees east), as many: the cells of a mesh, stations; a record holds one value
  ! a point, in this order (the C++ Grid::points).
  function veldran_point_grid(lat, lon) result(grid)
    real(c_double), intent(in) :: lat(:), lon(:)
    type(veldran_grid) :: grid
    grid%pointset = .true.
    allocate (grid%lat, source=lat)
    allocate (grid%lon, source=lon)
  end function veldran_point_grid

  ! The program's formula with another eccentricity, obliquity and longitude of
  ! perihelion (degrees; the program's are 0.016724, 23.446 and 282.04).
  function veldran_elements_orbit(eccentricity, obliquity, perihelion) result(orbit)
    real(c_double), intent(in) :: eccentricity, obliquity, perihelion
    type(veldran_orbit) :: orbit
    orbit = veldran_orbit(kind=VELDRAN_ORBIT_ELEMENTS, eccentricity=eccentricity, &
                          obliquity=obliquity, perihelion=perihelion)
  end function veldran_elements_orbit

  ! The Astronomical Almanac's Sun at each model step's instant, day 1 being
  ! 1 January of year in calendar (VELDRAN_CALENDAR_NOLEAP, the default: 365 days a
  ! year; VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN: real dates). solarc is then the flux
  ! at 1 au.
  function veldran_almanac_orbit(year, calendar) result(orbit)
    integer, intent(in) :: year
    integer, intent(in), optional :: calendar
    type(veldran_orbit) :: orbit
    orbit = veldran_orbit(kind=VELDRAN_ORBIT_ALMANAC, year=year)
    if (present(calendar)) orbit%calendar = calendar
  end function veldran_almanac_orbit

  ! Records k0 to k0 + count - 1 (0 based) of the run into out(ilg1, ilat, count),
  ! or out(points, count) of a set of points:
  ! k0 0 and count -1 (every record from k0 to the last) unless given; records of out
  ! beyond those are left as they are. threads above 1 share the records among that
  ! many threads, at most the CPUs the process may run on; the values do not depend
  ! on them. orbit: the program's unless given. quantity: what the records hold,
  ! VELDRAN_QUANTITY_FSO (the default), VELDRAN_QUANTITY_COSZ or
  ! VELDRAN_QUANTITY_LIT_FRACTION (veldran.h); mean: VELDRAN_MEAN_STEP (the default)
  ! or VELDRAN_MEAN_CONTINUOUS. A non-contiguous out is filled
  ! through a copy.
  subroutine fso_rows(grid, card, steps, out, status, errmsg, k0, count, threads, orbit, &
                      quantity, mean)
    type(veldran_grid), intent(in), target :: grid
    type(veldran_card), intent(in) :: card
    type(veldran_steps), intent(in) :: steps
    real(c_double), intent(inout), contiguous :: out(:, :, :)
    integer, intent(out) :: status
    character(*), intent(out), optional :: errmsg
    integer, intent(in), optional :: k0, count, threads
    type(veldran_orbit), intent(in), optional :: orbit
    integer, intent(in), optional :: quantity, mean
    character(kind=c_char, len=MSGLEN) :: msg
    integer(c_int64_t) :: first, n
    integer(c_int) :: nthreads

    first = or64(k0, 0_c_int64_t)
    n = or64(count, -1_c_int64_t)
    nthreads = orint(threads, 1)
    msg = c_null_char
    status = shaped(grid, size(out, 1), size(out, 2), msg)
    if (status == 0) status = c_fso(orint(quantity, VELDRAN_QUANTITY_FSO), &
        orint(mean, VELDRAN_MEAN_STEP), cgridof(grid), card, steps, first, n, &
                                    out, size(out, kind=c_int64_t), nthreads, orbit, msg, MSGLEN)
    if (present(errmsg)) errmsg = textof(msg)
  end subroutine fso_rows

  subroutine fso_points(grid, card, steps, out, status, errmsg, k0, count, threads, orbit, &
                        quantity, mean)
    type(veldran_grid), intent(in), target :: grid
    type(veldran_card), intent(in) :: card
    type(veldran_steps), intent(in) :: steps
    real(c_double), intent(inout), contiguous :: out(:, :)
    integer, intent(out) :: status
    character(*), intent(out), optional :: errmsg
    integer, intent(in), optional :: k0, count, threads
    type(veldran_orbit), intent(in), optional :: orbit
    integer, intent(in), optional :: quantity, mean
    character(kind=c_char, len=MSGLEN) :: msg
    integer(c_int64_t) :: first, n
    integer(c_int) :: nthreads

    first = or64(k0, 0_c_int64_t)
    n = or64(count, -1_c_int64_t)
    nthreads = orint(threads, 1)
    msg = c_null_char
    status = pointshaped(grid, size(out, 1), msg)
    if (status == 0) status = c_point_fso(orint(quantity, VELDRAN_QUANTITY_FSO), &
        orint(mean, VELDRAN_MEAN_STEP), cpointsof(grid), card, steps, &
                                          first, n, out, size(out, kind=c_int64_t), nthreads, &
                                          orbit, msg, MSGLEN)
    if (present(errmsg)) errmsg = textof(msg)
  end subroutine fso_points

  ! Opens run, closing first a run it held: status 0, or a code (run then not open).
  ! orbit: the program's unless given; quantity and mean: as veldran_fso's. The run keeps its
  ! own copy of the grid.
  subroutine veldran_run_open(grid, card, steps, run, status, errmsg, orbit, quantity, mean)
    type(veldran_grid), intent(in), target :: grid
    type(veldran_card), intent(in) :: card
    type(veldran_steps), intent(in) :: steps
    type(veldran_run), intent(inout) :: run
    integer, intent(out) :: status
    character(*), intent(out), optional :: errmsg
    type(veldran_orbit), intent(in), optional :: orbit
    integer, intent(in), optional :: quantity, mean
    character(kind=c_char, len=MSGLEN) :: msg

    call veldran_run_close(run)
    msg = c_null_char
    if (grid%pointset) then
      status = pointshaped(grid, -1, msg)
      if (status == 0) status = c_point_run_open(orint(quantity, VELDRAN_QUANTITY_FSO), &
        orint(mean, VELDRAN_MEAN_STEP), cpointsof(grid), card, &
                                                 steps, orbit, run%handle, msg, MSGLEN)
      if (status == 0) run%npoints = size(grid%lat)
    else
      status = shaped(grid, grid%ilg1, grid%ilat, msg)
      if (status == 0) status = c_run_open(orint(quantity, VELDRAN_QUANTITY_FSO), &
        orint(mean, VELDRAN_MEAN_STEP), cgridof(grid), card, steps, &
                                           orbit, run%handle, msg, MSGLEN)
      if (status == 0) then
        run%ilat = grid%ilat
        run%ilg1 = grid%ilg1
      end if
    end if
    if (present(errmsg)) errmsg = textof(msg)
  end subroutine veldran_run_open

  ! The next record into out(ilg1, ilat), or out(points) of a set of points: .true.
  ! when it gave one, .false. when every record has been given (status 0) or on an
  ! error (status a code).
  logical function next_rows(run, out, status, errmsg) result(gave)
    type(veldran_run), intent(in) :: run
    real(c_double), intent(inout), contiguous :: out(:, :)
    integer, intent(out) :: status
    character(*), intent(out), optional :: errmsg
    character(kind=c_char, len=MSGLEN) :: msg

    gave = .false.
    msg = c_null_char
    if (.not. c_associated(run%handle)) then
      status = VELDRAN_BADARGUMENT
      msg = 'no run (not open)'//c_null_char
    else if (run%npoints >= 0) then
      status = VELDRAN_BADARGUMENT
      write (msg, '(a, i0, a)') 'out(:, :) for a set of ', run%npoints, &
        ' points, whose record is out(points)'//c_null_char
    else if (size(out, 1) /= run%ilg1 .or. size(out, 2) /= run%ilat) then
      status = VELDRAN_BADARGUMENT
      write (msg, '(a, i0, a, i0, a, i0, a, i0, a)') 'out(', size(out, 1), ', ', size(out, 2), &
        ') for a record of ', run%ilg1, ' points and ', run%ilat, ' rows'//c_null_char
    else
      status = c_run_next(run%handle, out, size(out, kind=c_int64_t), msg, MSGLEN)
      gave = status == 1
      if (status == 1) status = 0
    end if
    if (present(errmsg)) errmsg = textof(msg)
  end function next_rows

  logical function next_points(run, out, status, errmsg) result(gave)
    type(veldran_run), intent(in) :: run
    real(c_double), intent(inout), contiguous :: out(:)
    integer, intent(out) :: status
    character(*), intent(out), optional :: errmsg
    character(kind=c_char, len=MSGLEN) :: msg

    gave = .false.
    msg = c_null_char
    if (.not. c_associated(run%handle)) then
      status = VELDRAN_BADARGUMENT
      msg = 'no run (not open)'//c_null_char
    else if (run%npoints < 0) then
      status = VELDRAN_BADARGUMENT
      msg = 'out(:) for a run of rows, whose record is out(ilg1, ilat)'//c_null_char
    else if (size(out, kind=c_int64_t) /= run%npoints) then
      status = VELDRAN_BADARGUMENT
      write (msg, '(a, i0, a, i0, a)') 'out(', size(out), ') for a record of ', run%npoints, &
        ' points'//c_null_char
    else
      status = c_run_next(run%handle, out, size(out, kind=c_int64_t), msg, MSGLEN)
      gave = status == 1
      if (status == 1) status = 0
    end if
    if (present(errmsg)) errmsg = textof(msg)
  end function next_points

  ! The record veldran_run_next gives next (0 based), and the run's records; -1 for
  ! a run not open.
  integer(c_int64_t) function veldran_run_record(run)
    type(veldran_run), intent(in) :: run
    veldran_run_record = c_run_record(run%handle)
  end function veldran_run_record

  integer(c_int64_t) function veldran_run_nout(run)
    type(veldran_run), intent(in) :: run
    veldran_run_nout = c_run_nout(run%handle)
  end function veldran_run_nout

  ! Ends the run and frees it; a run not open is left so.
  subroutine veldran_run_close(run)
    type(veldran_run), intent(inout) :: run
    call c_run_close(run%handle)
    run%handle = c_null_ptr
    run%ilat = 0
    run%ilg1 = 0
    run%npoints = -1
  end subroutine veldran_run_close

  ! The grid as the C entry takes it: its latitudes, or none for the Gaussian grid.
  function cgridof(grid) result(g)
    type(veldran_grid), intent(in), target :: grid
    type(cgrid) :: g
    g%ilat = grid%ilat
    g%ilg1 = grid%ilg1
    g%lat_deg = c_null_ptr
    if (allocated(grid%lat)) g%lat_deg = c_loc(grid%lat)
  end function cgridof

  ! An optional argument's value, or the default when it is absent.
  integer(c_int) function orint(x, default)
    integer, intent(in), optional :: x
    integer, intent(in) :: default
    orint = default
    if (present(x)) orint = x
  end function orint

  integer(c_int64_t) function or64(x, default)
    integer, intent(in), optional :: x
    integer(c_int64_t), intent(in) :: default
    or64 = default
    if (present(x)) or64 = x
  end function or64

  ! A set of points as the C entry takes it.
  function cpointsof(grid) result(p)
    type(veldran_grid), intent(in), target :: grid
    type(cpoints) :: p
    p%n = size(grid%lat, kind=c_int64_t)
    p%lat_deg = c_loc(grid%lat)
    p%lon_deg = c_loc(grid%lon)
  end function cpointsof

  ! 0 when grid is a set of points with as many longitudes as latitudes and a record
  ! of out holds n values, its points (n -1: not asked); otherwise
  ! VELDRAN_BADARGUMENT and its text.
  integer function pointshaped(grid, n, msg)
    type(veldran_grid), intent(in) :: grid
    integer, intent(in) :: n
    character(kind=c_char, len=MSGLEN), intent(inout) :: msg
    pointshaped = VELDRAN_BADARGUMENT
    if (.not. grid%pointset) then
      msg = 'out(:, :) for a grid of rows, whose records are out(ilg1, ilat, :)'//c_null_char
      return
    end if
    if (.not. allocated(grid%lat) .or. .not. allocated(grid%lon)) then
      msg = 'a set of points without its latitudes and longitudes'//c_null_char
      return
    end if
    if (size(grid%lon) /= size(grid%lat)) then
      write (msg, '(a, i0, a, i0, a)') 'a set of points of ', size(grid%lat), &
        ' latitudes and ', size(grid%lon), ' longitudes'//c_null_char
      return
    end if
    if (n >= 0 .and. n /= size(grid%lat)) then
      write (msg, '(a, i0, a, i0, a)') 'out(', n, ', :) for a set of ', size(grid%lat), &
        ' points'//c_null_char
      return
    end if
    pointshaped = 0
  end function pointshaped

  ! 0 when a record of out is ilg1 points by ilat rows, the grid's, and the grid
  ! holds as many latitudes as rows; otherwise VELDRAN_BADARGUMENT and its text.
  integer function shaped(grid, ilg1, ilat, msg)
    type(veldran_grid), intent(in) :: grid
    integer, intent(in) :: ilg1, ilat
    character(kind=c_char, len=MSGLEN), intent(inout) :: msg
    shaped = VELDRAN_BADARGUMENT
    if (grid%pointset) then
      msg = 'out(:, :, :) for a set of points, whose records are out(points, :)'//c_null_char
      return
    end if
    if (allocated(grid%lat)) then
      if (size(grid%lat) /= grid%ilat) then
        write (msg, '(a, i0, a, i0, a)') 'a grid of ', grid%ilat, ' rows and ', size(grid%lat), &
          ' latitudes'//c_null_char
        return
      end if
    end if
    if (ilg1 /= grid%ilg1 .or. ilat /= grid%ilat) then
      write (msg, '(a, i0, a, i0, a, i0, a, i0, a)') 'out(', ilg1, ', ', ilat, &
        ', :) for a grid of ', grid%ilg1, ' points and ', grid%ilat, ' rows'//c_null_char
      return
    end if
    shaped = 0
  end function shaped

  ! The text of a NUL-terminated message.
  function textof(msg) result(text)
    character(kind=c_char, len=*), intent(in) :: msg
    character(len=:), allocatable :: text
    integer :: n
    n = index(msg, c_null_char) - 1
    if (n < 0) n = len(msg)
    text = msg(1:n)
  end function textof

end module veldran
