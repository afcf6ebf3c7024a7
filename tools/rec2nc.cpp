// rec2nc: a file of labelled records on the Gaussian grid as CF-1.8 NetCDF-4.
//
//   rec2nc [--float] [--gw] [--year YEAR] IN OUT.nc CARDS
//
// CARDS is the run's input card (for example the Ftn_Unit_5 a run leaves), read by
// the card reader of the program for DAY, GMT, DELT, INCDAY and SOLARC. Each name
// of the input becomes one variable (time, lat, lon); "FSO" becomes rsdt, the
// incident shortwave flux at the top of the atmosphere. Values are the decoded
// doubles exactly (--float: rounded to single precision), compressed with deflate
// and shuffle.
//
// Time: calendar 365_day, "seconds since YEAR-01-01 00:00:00" (--year, default 1).
// A record is stamped at its step, the end of the interval it averages, by the run's
// own time axis: step NT1 of the first record is the card's instant, the whole days
// of DAY (day 1 is 1 January; a fractional DAY moves only the Sun, as in the run) at
// GMT hours in whole seconds, and each further step adds DELT whole seconds.
// time_bnds covers the NT3 steps before it, NT3 the difference of the first two
// steps. A card and steps that the program would refuse (DELT of a day or more, NT3
// not positive or above NT1, a clock leaving the word range) are refused here too.
//
// Grid: lat the Gaussian latitudes the run uses, south to north, with bounds whose
// sines differ by the Gaussian weights; lon without the repeated last column, with
// bounds; cell_area from the weights on a sphere of radius 6371000 m. --gw adds
// the weights as gw(lat) (some tools then see two grids).
//
// Exit status 0; 2 with one line on standard error when an argument, the input or
// the output is not usable.
#include "tools/recread.h"

#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "driver/cfmeta.h"
#include "driver/flux.h"
#include "driver/timeaxis.h"
#include "geometry/geometry.h"
#include "records/records.h"

namespace {

constexpr int INUNIT = 1;
constexpr int CARDUNIT = 5;
constexpr int DEFLATE = 4;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "rec2nc: %s\n", what.c_str());
  std::exit(2);
}

void nc(int status, const char* what) {
  if (status != NC_NOERR) die(std::string(what) + ": " + nc_strerror(status));
}

void text(int id, int var, const char* name, const std::string& value) {
  nc(nc_put_att_text(id, var, name, value.size(), value.c_str()), name);
}

void real(int id, int var, const char* name, double value) {
  nc(nc_put_att_double(id, var, name, NC_DOUBLE, 1, &value), name);
}

Card readcard(const char* path) {
  if (const int e = uopen(CARDUNIT, path, Form::formatted, Status::old, false))
    die(std::string("cannot open file ") + path + ": " + std::strerror(e));
  std::string card;
  if (!ureadln(CARDUNIT, card)) die(std::string("no card in ") + path);
  const Card c{cardreal(card, 11, 5, "DAY"), cardreal(card, 16, 5, "GMT"),
               cardreal(card, 21, 10, "DELT"), cardint(card, 31, 5, "INCDAY"),
               cardreal(card, 36, 10, "SOLARC")};
  uclose(CARDUNIT);
  return c;
}

// One output variable: the records of one name.
struct Series {
  std::string name;
  std::vector<recread::Pair> pairs;
};

}  // namespace

int main(int argc, char** argv) {
  bool single = false, gw = false;
  long year = 1;
  std::vector<const char*> pos;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--float") == 0) {
      single = true;
    } else if (std::strcmp(argv[a], "--gw") == 0) {
      gw = true;
    } else if (std::strcmp(argv[a], "--year") == 0 && a + 1 < argc) {
      char* end = nullptr;
      year = std::strtol(argv[++a], &end, 10);
      if (*end != '\0' || year < 0 || year > 9999) die("--year wants a year from 0 to 9999");
    } else {
      pos.push_back(argv[a]);
    }
  }
  if (pos.size() != 3) die("usage: rec2nc [--float] [--gw] [--year YEAR] IN OUT.nc CARDS");
  const Card card = readcard(pos[2]);

  // ---- the records, by name ----
  recread::File f;
  std::string why;
  if (!recread::open(f, INUNIT, pos[0], why))
    die(std::string("cannot open file ") + pos[0] + ": " + why);
  std::vector<Series> series;
  word NPACK = 0;
  for (int k = 1;; ++k) {
    recread::Pair p;
    const recread::Got g = recread::next(f, p, true, why);
    if (g == recread::Got::end) break;
    if (g == recread::Got::broken)
      die("pair " + std::to_string(k) + " at byte offset " + std::to_string(p.offset) + ": " + why);
    if (p.istext()) continue;
    if (!recread::ongrid(p))
      die("pair " + std::to_string(k) + " is not a field on a Gaussian grid");
    if (series.empty()) NPACK = p.label[7];
    Series* s = nullptr;
    for (auto& x : series)
      if (x.name == p.name()) s = &x;
    if (s == nullptr) s = &series.emplace_back(Series{p.name(), {}});
    s->pairs.push_back(std::move(p));
  }
  if (series.empty()) die(std::string(pos[0]) + " holds no field");
  const recread::Pair& p0 = series[0].pairs[0];
  const word ILG1 = p0.label[4], ILAT = p0.label[5];
  const auto NT = series[0].pairs.size();
  for (const auto& s : series) {
    if (s.pairs.size() != NT) die("the names of " + std::string(pos[0]) + " have different steps");
    for (std::size_t t = 0; t < NT; ++t)
      if (s.pairs[t].label[4] != ILG1 || s.pairs[t].label[5] != ILAT ||
          s.pairs[t].label[1] != series[0].pairs[t].label[1])
        die("the records of " + std::string(pos[0]) + " are not on one grid and time axis");
  }

  // ---- coordinates ----
  const auto nlat = static_cast<std::size_t>(ILAT);
  std::vector<double> SINL(nlat), w(nlat), COSL(nlat), RAD(nlat), WOCS(nlat);
  gaussg(ILAT / 2, SINL, w, COSL, RAD, WOCS);
  trigl(ILAT / 2, SINL, w, COSL, RAD, WOCS);
  const Cfaxes axes = cfaxes(SINL, w, ILG1);
  const std::vector<double>&lat = axes.lat, &latb = axes.latb, &lon = axes.lon, &lonb = axes.lonb,
        &area = axes.area;
  const std::size_t nlon = lon.size();
  // The run's time axis: the first two steps, the last one. One record alone is
  // stamped as the end of one step.
  const word NT1 = p0.label[1];
  const word NTNEXT = NT > 1 ? series[0].pairs[1].label[1] : NT1 + 1;
  const Timeaxis T = timeaxis(card, NT1, NTNEXT, series[0].pairs.back().label[1]);
  if (T.code == UNWORD)
    die(std::string(T.what) + " of the card does not fit an integer word: " + pos[2]);
  if (T.code != 0)
    die("the card " + std::string(pos[2]) + " and the steps of " + pos[0] +
        " make no time axis the program would run (it ends such a run with code " +
        std::to_string(T.code) + ")");
  const word IDELT = T.IDELT;
  std::vector<double> time(NT), timeb(2 * NT);
  for (std::size_t t = 0; t < NT; ++t) {
    time[t] = timestamp(T, series[0].pairs[t].label[1]);
    timeb[2 * t] = time[t] - static_cast<double>(T.NT3) * static_cast<double>(IDELT);
    timeb[2 * t + 1] = time[t];
  }

  // ---- the file ----
  int id = 0;
  nc(nc_create(pos[1], NC_NETCDF4 | NC_CLOBBER, &id), pos[1]);
  int dtime, dlat, dlon_, dbnd;
  nc(nc_def_dim(id, "time", NC_UNLIMITED, &dtime), "time");
  nc(nc_def_dim(id, "lat", nlat, &dlat), "lat");
  nc(nc_def_dim(id, "lon", nlon, &dlon_), "lon");
  nc(nc_def_dim(id, "bnds", 2, &dbnd), "bnds");
  auto var = [&](const char* name, nc_type type, std::vector<int> dims) {
    int v = 0;
    nc(nc_def_var(id, name, type, static_cast<int>(dims.size()), dims.data(), &v), name);
    return v;
  };
  const int vtime = var("time", NC_DOUBLE, {dtime});
  const int vtimeb = var("time_bnds", NC_DOUBLE, {dtime, dbnd});
  const int vlat = var("lat", NC_DOUBLE, {dlat});
  const int vlatb = var("lat_bnds", NC_DOUBLE, {dlat, dbnd});
  const int vlon = var("lon", NC_DOUBLE, {dlon_});
  const int vlonb = var("lon_bnds", NC_DOUBLE, {dlon_, dbnd});
  const int varea = var("cell_area", NC_DOUBLE, {dlat, dlon_});
  int vgw = -1;
  if (gw) vgw = var("gw", NC_DOUBLE, {dlat});
  std::vector<int> vs;
  for (const auto& x : series) {
    const int v = var(cfname(x.name).c_str(), single ? NC_FLOAT : NC_DOUBLE, {dtime, dlat, dlon_});
    const std::size_t chunk[] = {1, nlat, nlon};
    nc(nc_def_var_chunking(id, v, NC_CHUNKED, chunk), "chunking");
    nc(nc_def_var_deflate(id, v, 1, 1, DEFLATE), "deflate");
    vs.push_back(v);
  }
  std::string history;
  for (int a = 0; a < argc; ++a) {
    if (a > 0) history += ' ';
    history += argv[a];
  }
  // The attributes, as the Python package gives them too (cfmeta).
  const std::map<std::string, int> ids = {{"time", vtime},      {"lat", vlat}, {"lon", vlon},
                                          {"cell_area", varea}, {"gw", vgw},   {"", NC_GLOBAL}};
  const auto put = [id](int v, const Cfattr& a) {
    if (a.isreal)
      real(id, v, a.name.c_str(), a.real);
    else
      text(id, v, a.name.c_str(), a.text);
  };
  const std::string source = "veldran: labelled records of " + std::string(pos[0]);
  for (const Cfattr& a : cfattrs(T, year, gw, source, history, static_cast<double>(NPACK)))
    put(ids.at(a.var), a);
  for (std::size_t k = 0; k < series.size(); ++k)
    for (const Cfattr& a : cffieldattrs(series[k].name, T)) put(vs[k], a);
  nc(nc_enddef(id), "enddef");

  const std::size_t zero[] = {0, 0, 0};
  const std::size_t tcount[] = {NT, 2};
  nc(nc_put_vara_double(id, vtime, zero, &NT, time.data()), "time");
  nc(nc_put_vara_double(id, vtimeb, zero, tcount, timeb.data()), "time_bnds");
  nc(nc_put_var_double(id, vlat, lat.data()), "lat");
  nc(nc_put_var_double(id, vlatb, latb.data()), "lat_bnds");
  nc(nc_put_var_double(id, vlon, lon.data()), "lon");
  nc(nc_put_var_double(id, vlonb, lonb.data()), "lon_bnds");
  nc(nc_put_var_double(id, varea, area.data()), "cell_area");
  if (gw) nc(nc_put_var_double(id, vgw, w.data()), "gw");
  std::vector<double> field(nlat * nlon);
  for (std::size_t k = 0; k < series.size(); ++k) {
    for (std::size_t t = 0; t < NT; ++t) {
      const auto& v = series[k].pairs[t].values;
      for (std::size_t j = 0; j < nlat; ++j)
        for (std::size_t i = 0; i < nlon; ++i)
          field[j * nlon + i] = v[j * static_cast<std::size_t>(ILG1) + i];
      const std::size_t start[] = {t, 0, 0};
      const std::size_t count[] = {1, nlat, nlon};
      nc(nc_put_vara_double(id, vs[k], start, count, field.data()), "values");
    }
  }
  nc(nc_close(id), pos[1]);
  uclose(INUNIT);
  return 0;
}
