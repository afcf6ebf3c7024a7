// The library's CF metadata (<veldran/cf.h>): the intervals of a run against the
// seconds its card and steps make, the refusals of fso, the attributes a file of
// the run carries, and the coordinates and areas of a Gaussian grid.
#include <veldran/cf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double DAY = 86400.0, HOUR = 3600.0;

// The value of attribute name on variable var, or nothing.
std::optional<veldran::cf::Attr> find(const std::vector<veldran::cf::Attr>& attrs,
                                      const std::string& var, const std::string& name) {
  for (const auto& a : attrs)
    if (a.var == var && a.name == name) return a;
  return std::nullopt;
}

TEST(Cf, IntervalsOfARun) {
  // Each record's end is its step's instant: the whole days of DAY before it, GMT
  // and the steps since nt1 in seconds; its start nt3 steps earlier, its middle the
  // mean. A fractional DAY moves only the Sun; GMT 0 from DAY 1 starts before day 1.
  struct Case {
    const char* what;
    veldran::Card card;
    veldran::Steps steps;
    double end0;  // the end of record 0, seconds from the start of day 1
  };
  for (const Case& c : {
           Case{"six-hourly from day 172", {172.0, 0.0, 3600.0, 1, 1361.0}, {6, 6, 3}, 171 * DAY},
           Case{"fractional DAY, half a day in",
                {364.5, 12.0, 3600.0, 1, 0.0},
                {12, 12, 4},
                363 * DAY + 12 * HOUR},
           Case{"from the first instant of the year", {1.0, 0.0, 1800.0, 0, 0.0}, {48, 48, 2}, 0.0},
           Case{"steps from 1000, DELT used as whole seconds",
                {30.0, 23.5, 900.7, 1, 0.0},
                {1000, 2, 5},
                29 * DAY + 23.5 * HOUR},
       }) {
    SCOPED_TRACE(c.what);
    const veldran::cf::Timeaxis t(c.card, c.steps);
    ASSERT_EQ(t.nout(), c.steps.nout);
    const double delt = std::trunc(c.card.delt), length = static_cast<double>(c.steps.nt3) * delt;
    for (std::int64_t k = 0; k < t.nout(); ++k) {
      const veldran::cf::Interval I = t.record(k);
      EXPECT_EQ(I.end, c.end0 + static_cast<double>(k) * length) << k;
      EXPECT_EQ(I.start, I.end - length) << k;
      EXPECT_EQ(I.middle, (I.start + I.end) * 0.5) << k;
      // The record's interval is that of its step, as the export tool asks for it.
      const veldran::cf::Interval S = t.interval(c.steps.nt1 + k * c.steps.nt3);
      EXPECT_EQ(S.end, I.end);
      EXPECT_EQ(S.start, I.start);
    }
    // A step between records: its own end, nt3 steps back.
    const veldran::cf::Interval M = t.interval(c.steps.nt1 + 1);
    EXPECT_EQ(M.end, c.end0 + delt);
    EXPECT_EQ(M.start, M.end - length);
    EXPECT_THROW(t.record(t.nout()), std::invalid_argument);
    EXPECT_THROW(t.record(-1), std::invalid_argument);
    const veldran::cf::Timeaxis u = t;  // a copy keeps the axis
    EXPECT_EQ(u.record(t.nout() - 1).end, t.record(t.nout() - 1).end);
  }
}

TEST(Cf, RefusedAsFsoRefuses) {
  const veldran::Card card{172.0, 0.0, 3600.0, 1, 0.0};
  struct Case {
    const char* what;
    veldran::Card card;
    veldran::Steps steps;
    int code;
  };
  for (const Case& c : {Case{"DELT 0", {172.0, 0.0, 0.0, 1, 0.0}, {6, 6, 2}, -1},
                        Case{"an interval before step 0", card, {6, 12, 2}, -3},
                        Case{"steps that do not increase", card, {6, 0, 2}, -6},
                        Case{"the last step beyond 64 bits", card, {6, INT64_MAX / 2, 4}, -7}}) {
    SCOPED_TRACE(c.what);
    try {
      veldran::cf::Timeaxis t(c.card, c.steps);
      ADD_FAILURE() << "not refused";
    } catch (const veldran::Refused& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STRNE(e.what(), "");
    }
  }
  // A value that is not finite: Unrepresentable. A card value the clock takes as
  // an integer, GMT x 3600 beyond 2^63 either way (2^62 fits), is Unfit and named,
  // in the library's words and as the quantity alone.
  try {
    veldran::cf::Timeaxis t({NAN, 0.0, 3600.0, 1, 0.0}, {6, 6, 2});
    ADD_FAILURE() << "a DAY that is not a number taken";
  } catch (const veldran::cf::Unfit& e) {
    ADD_FAILURE() << "a DAY that is not a number said to be " << e.quantity();
  } catch (const veldran::Unrepresentable& e) {
    EXPECT_STRNE(e.what(), "");
  }
  for (const double gmt : {1e300, -1e300, 0x1p63 / 3600.0 * 1.0000001}) {
    SCOPED_TRACE(gmt);
    try {
      veldran::cf::Timeaxis t({172.0, gmt, 3600.0, 1, 0.0}, {6, 6, 2});
      ADD_FAILURE() << "not refused";
    } catch (const veldran::cf::Unfit& e) {
      EXPECT_EQ(e.quantity(), "GMT x 3600");
      EXPECT_EQ(std::string(e.what()).rfind("GMT x 3600 of ", 0), 0u) << e.what();
    }
  }
  EXPECT_NO_THROW(veldran::cf::Timeaxis({172.0, 0x1p62 / 3600.0, 3600.0, 1, 0.0}, {6, 6, 2}));
}

TEST(Cf, AttributesOfTheFileAndTheField) {
  const veldran::cf::Timeaxis t({172.0, 0.0, 1800.0, 1, 1361.0}, {12, 12, 4});
  const auto legacy = t.attrs(2001, false, "a source", "a history", 1.0);
  for (const auto& [var, name, text] :
       {std::tuple{"time", "units", "seconds since 2001-01-01 00:00:00"},
        std::tuple{"time", "calendar", "365_day"}, std::tuple{"time", "bounds", "time_bnds"},
        std::tuple{"lat", "bounds", "lat_bnds"}, std::tuple{"lon", "bounds", "lon_bnds"},
        std::tuple{"cell_area", "units", "m2"}, std::tuple{"", "Conventions", "CF-1.8"},
        std::tuple{"", "source", "a source"}, std::tuple{"", "history", "a history"}}) {
    const auto a = find(legacy, var, name);
    ASSERT_TRUE(a) << var << ":" << name;
    EXPECT_EQ(a->text, text) << var << ":" << name;
  }
  const auto solarc = find(legacy, "", "solar_constant"), delt = find(legacy, "", "DELT");
  ASSERT_TRUE(solarc && delt);
  EXPECT_TRUE(solarc->isreal && delt->isreal);
  EXPECT_EQ(solarc->real, 1361.0);
  EXPECT_EQ(delt->real, 1800.0);
  EXPECT_FALSE(find(legacy, "gw", "long_name"));
  EXPECT_TRUE(find(t.attrs(2001, true, "", "", 1.0), "gw", "long_name"));
  EXPECT_FALSE(find(legacy, "time", "comment"));  // INCDAY 1: no perpetual day

  // The almanac's orbit: its calendar on the time axis, its year among the file's.
  const auto almanac =
      t.attrs(2004, false, "", "", 0.0,
              veldran::Orbit::almanac(2004, veldran::Calendar::proleptic_gregorian));
  EXPECT_EQ(find(almanac, "time", "calendar")->text, "proleptic_gregorian");
  EXPECT_EQ(find(almanac, "", "orbit_year")->real, 2004.0);
  EXPECT_THROW(t.attrs(1, false, "", "", 0.0, veldran::Orbit::elements(1.5, 23.0, 280.0)),
               std::invalid_argument);
  // INCDAY 0 says which day every record holds.
  const veldran::cf::Timeaxis perpetual({80.0, 6.0, 3600.0, 0, 0.0}, {6, 6, 2});
  EXPECT_NE(find(perpetual.attrs(1, false, "", "", 0.0), "time", "comment")->text.find("day 80"),
            std::string::npos);

  // The field's: FSO is rsdt; any name its variable and its original name.
  const auto fso = t.fieldattrs("FSO ");
  EXPECT_EQ(find(fso, "rsdt", "units")->text, "W m-2");
  EXPECT_EQ(find(fso, "rsdt", "cell_methods")->text, "time: mean (interval: 1800 s)");
  EXPECT_EQ(find(fso, "rsdt", "original_name")->text, "FSO");
  EXPECT_EQ(veldran::cf::name(" 2T\x01"), "v2T_");
  EXPECT_EQ(veldran::cf::original(" 2T\x01"), "2T\\x01");
  EXPECT_TRUE(find(t.fieldattrs(" 2T\x01"), "v2T_", "original_name"));
}

TEST(Cf, AxesOfAGaussianGrid) {
  for (const int ilat : {2, 32, 96, 160}) {
    SCOPED_TRACE(ilat);
    const auto grid = veldran::Grid::gaussian(ilat, 65);
    const veldran::cf::Axes a = veldran::cf::axes(grid);
    ASSERT_EQ(a.lat.size(), static_cast<std::size_t>(ilat));
    ASSERT_EQ(a.lon.size(), 64u);  // the repeated last column left out
    ASSERT_EQ(a.area.size(), static_cast<std::size_t>(ilat) * 64u);
    // The bounds tile the sphere: from pole to pole, round the circle.
    EXPECT_EQ(a.latb.front(), -90.0);
    EXPECT_EQ(a.latb.back(), 90.0);
    for (std::size_t j = 0; j + 1 < a.lat.size(); ++j) {
      EXPECT_EQ(a.latb[2 * j + 1], a.latb[2 * j + 2]);
      EXPECT_LT(a.latb[2 * j], a.lat[j]);
      EXPECT_GT(a.latb[2 * j + 1], a.lat[j]);
    }
    EXPECT_EQ(a.lonb.front(), -360.0 / 128);
    EXPECT_EQ(a.lonb.back(), 360.0 - 360.0 / 128);
    // The areas add up to the sphere's, and a row's are cellarea's.
    const double sphere = 4.0 * std::numbers::pi * a.radius * a.radius;
    EXPECT_EQ(a.radius, 6371000.0);
    EXPECT_NEAR(std::accumulate(a.area.begin(), a.area.end(), 0.0) / sphere, 1.0, 1e-12);
    const auto w = grid.weights();
    for (std::size_t j = 0; j < a.lat.size(); ++j)
      EXPECT_EQ(a.area[j * 64], veldran::cf::cellarea(w[j], 65));
    EXPECT_TRUE(veldran::cf::axes(grid, false).area.empty());
  }
}

TEST(Cf, AxesOfAGridOfLatitudes) {
  // Rows at the poles, rows half a degree from them, and uneven rows: edges halfway
  // between rows, the outer ones no further than the poles, zones tiling the sphere.
  struct Case {
    std::vector<double> lat, latb;
  };
  const std::vector<Case> cases = {
      {{-90.0, -45.0, 0.0, 45.0, 90.0},
       {-90.0, -67.5, -67.5, -22.5, -22.5, 22.5, 22.5, 67.5, 67.5, 90.0}},
      {{-89.5, -88.5, 88.5, 89.5}, {-90.0, -89.0, -89.0, 0.0, 0.0, 89.0, 89.0, 90.0}},
      {{-60.0, 10.0, 20.0}, {-90.0, -25.0, -25.0, 15.0, 15.0, 25.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lat.front());
    const veldran::cf::Axes a = veldran::cf::axes(veldran::Grid::latitudes(c.lat, 9));
    EXPECT_EQ(a.lat, c.lat);
    EXPECT_EQ(a.latb, c.latb);
    ASSERT_EQ(a.lon.size(), 8u);
    EXPECT_EQ(a.lonb.front(), -22.5);
    for (std::size_t j = 0; j < a.lat.size(); ++j) {
      const double zone = std::sin(c.latb[2 * j + 1] * std::numbers::pi / 180) -
                          std::sin(c.latb[2 * j] * std::numbers::pi / 180);
      EXPECT_NEAR(a.area[j * 8] / veldran::cf::cellarea(zone, 9), 1.0, 1e-15);
    }
    const double zones = std::accumulate(a.area.begin(), a.area.end(), 0.0);
    const double sphere = 4.0 * std::numbers::pi * a.radius * a.radius;
    const double covered = (std::sin(c.latb.back() * std::numbers::pi / 180) -
                            std::sin(c.latb.front() * std::numbers::pi / 180)) /
                           2.0;
    EXPECT_NEAR(zones / sphere, covered, 1e-12);
  }
  const std::vector<double> unordered = {0.0, -30.0, 60.0};
  EXPECT_THROW(veldran::cf::axes(veldran::Grid::latitudes(unordered, 9)), std::invalid_argument);
}

}  // namespace
