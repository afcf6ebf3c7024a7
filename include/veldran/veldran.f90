! VELDRAN insolation from Fortran: the interval means of the program veldran on the
! caller's grid and clock, through the C entry veldran_fso (<veldran/veldran.h>).
! Compile this module with the program and link libveldran_insolation.a and the
! C++ runtime (gfortran ... -lveldran_insolation -lstdc++).
module veldran
  use iso_c_binding, only: c_int, c_long, c_double, c_int64_t, c_char, c_ptr
  implicit none
  private
  public :: veldran_fso, veldran_fso_orbit

  ! The orbits and calendars of veldran_fso_orbit (<veldran/veldran.h>).
  integer(c_int), parameter, public :: VELDRAN_ORBIT_LEGACY = 0, VELDRAN_ORBIT_ELEMENTS = 1, &
                                       VELDRAN_ORBIT_ALMANAC = 2
  integer(c_int), parameter, public :: VELDRAN_CALENDAR_365_DAY = 0, &
                                       VELDRAN_CALENDAR_PROLEPTIC_GREGORIAN = 1

  interface
    ! Records k0 to k0 + count - 1 into out(ilg1, ilat, *): 0 <= k0 <= nout, count 0
    ! to nout - k0, or -1 for every record from k0 to the last. day and gmt are the
    ! instant of step nt1, the first record's step (the end of its interval).
    ! lat_deg: c_null_ptr for the program's Gaussian grid, or c_loc of ilat
    ! latitudes in degrees, south to north. Returns 0, the program's refusal code
    ! (-1, -3, -5, -6, -7), 2 for a value no 64-bit integer or real holds, 3 for an
    ! argument out of range; message gets the text, NUL-terminated.
    integer(c_int) function veldran_fso(ilat, ilg1, lat_deg, day, gmt, delt, incday, solarc, &
                                        nt1, nt3, nout, k0, count, out, outlen, threads, &
                                        message, msglen) bind(C, name="veldran_fso")
      import :: c_int, c_long, c_double, c_int64_t, c_char, c_ptr
      integer(c_int), value :: ilat, ilg1
      type(c_ptr), value :: lat_deg
      real(c_double), value :: day, gmt, delt
      integer(c_long), value :: incday
      real(c_double), value :: solarc
      integer(c_int64_t), value :: nt1, nt3, nout, k0, count
      real(c_double), intent(out) :: out(*)
      integer(c_int64_t), value :: outlen
      integer(c_int), value :: threads
      character(kind=c_char), intent(out) :: message(*)
      integer(c_int), value :: msglen
    end function veldran_fso

    ! veldran_fso on an orbit: VELDRAN_ORBIT_LEGACY; VELDRAN_ORBIT_ELEMENTS with
    ! eccentricity, obliquity and perihelion (degrees); VELDRAN_ORBIT_ALMANAC with the
    ! year of day 1 and a calendar (SOLARC then the flux at 1 au).
    integer(c_int) function veldran_fso_orbit(ilat, ilg1, lat_deg, day, gmt, delt, incday, &
                                              solarc, nt1, nt3, nout, k0, count, out, outlen, &
                                              threads, orbit, eccentricity, obliquity, &
                                              perihelion, year, calendar, message, msglen) &
      bind(C, name="veldran_fso_orbit")
      import :: c_int, c_long, c_double, c_int64_t, c_char, c_ptr
      integer(c_int), value :: ilat, ilg1
      type(c_ptr), value :: lat_deg
      real(c_double), value :: day, gmt, delt
      integer(c_long), value :: incday
      real(c_double), value :: solarc
      integer(c_int64_t), value :: nt1, nt3, nout, k0, count
      real(c_double), intent(out) :: out(*)
      integer(c_int64_t), value :: outlen
      integer(c_int), value :: threads, orbit
      real(c_double), value :: eccentricity, obliquity, perihelion
      integer(c_long), value :: year
      integer(c_int), value :: calendar
      character(kind=c_char), intent(out) :: message(*)
      integer(c_int), value :: msglen
    end function veldran_fso_orbit
  end interface
end module veldran
