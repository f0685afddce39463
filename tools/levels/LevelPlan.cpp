/*
 * Turns the JSON text of a plan into a LevelPlan, checking each value as it is read. Every reader
 * is handed the path of its value; a bad one goes to Fail, which throws, and ParsePlan turns the
 * exception into the message of a PlanResult. ReadPlan takes the settings and the curve first,
 * because ReadStage needs the level count and the curve to work out win rates. The stages then
 * fill one shared vector of slots, indexed by level id, in which an occupied slot reveals an
 * overlap and an empty one a gap.
 */
#include "tools/levels/LevelPlan.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "framework/JsonManager.h"
#include "match3/JsonFields.h"
#include "tools/levels/LevelLayout.h"

namespace pqlevels {

namespace {

using pq::Json;

// Carries a finished message up from any depth of the readers; ParsePlan catches it as a
// std::exception.
struct PlanError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An empty path stands for the root of the plan, so the message then gets no prefix. As Fail never
// returns, the code after a failed check can rely on the checked value.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw PlanError(path.empty() ? what : path + ": " + what);
}

// Join("stages[2]", "size") gives "stages[2].size", while Join("", "curve") gives plain "curve".
std::string Join(const std::string& path, const std::string& name) { return path.empty() ? name : path + "." + name; }
std::string At(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

std::string OneOf(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return "one of " + out;
}

// Members of an object, refusing names it does not know (a typo would otherwise go unseen).
class Obj {
 public:
  // Only a reference to `j` is kept, so the JSON value must outlive the Obj. The kind is checked
  // before the loop because items() would also walk a list.
  Obj(const Json& j, std::string path, std::set<std::string> known) : j_(j), path_(std::move(path)) {
    if (!j.is_object()) Fail(path_, "expected an object, got " + pq::JsonKindOf(j));
    for (const auto& [key, value] : j.items())
      if (!known.count(key)) Fail(Join(path_, key), "unknown member");
  }
  // A member set to null counts as absent, so it takes the fallback, or fails as missing where it
  // is required.
  bool Has(const std::string& name) const { return j_.contains(name) && !j_[name].is_null(); }
  // The const operator[] of nlohmann::json does not insert a missing key but requires it to exist,
  // so check Has first.
  const Json& Get(const std::string& name) const { return j_[name]; }
  std::string PathOf(const std::string& name) const { return Join(path_, name); }
  const std::string& path() const { return path_; }

  int32_t Int(const std::string& name, int32_t fallback, int32_t lo, int32_t hi) const {
    if (!Has(name)) return fallback;
    return IntValue(Get(name), PathOf(name), lo, hi);
  }
  // Accepts whole numbers as well as fractions. The range test is negated as a whole so that a
  // NaN, for which both comparisons are false, is refused too.
  double Number(const std::string& name, double fallback, double lo, double hi) const {
    if (!Has(name)) return fallback;
    const Json& v = Get(name);
    if (!v.is_number()) Fail(PathOf(name), "expected a number, got " + pq::JsonKindOf(v));
    double d = v.get<double>();
    if (!(d >= lo && d <= hi)) Fail(PathOf(name), "must be between " + Text(lo) + " and " + Text(hi));
    return d;
  }
  std::string Name(const std::string& name, const std::string& fallback,
                   const std::vector<std::string>& allowed) const {
    if (!Has(name)) return fallback;
    return NameValue(Get(name), PathOf(name), allowed);
  }
  const Json& List(const std::string& name) const {
    if (!Has(name)) Fail(PathOf(name), "missing");
    if (!Get(name).is_array()) Fail(PathOf(name), "expected a list, got " + pq::JsonKindOf(Get(name)));
    return Get(name);
  }

  // A number written with a fraction, even 5.0, is not an integer to the JSON library and is
  // refused rather than rounded.
  static int32_t IntValue(const Json& v, const std::string& path, int32_t lo, int32_t hi) {
    if (!v.is_number_integer()) Fail(path, "expected an integer, got " + pq::JsonKindOf(v));
    // An unsigned value above INT64_MAX would turn negative in the cast and could land in the
    // range; capped at INT64_MAX, it fails the check against `hi` instead.
    int64_t n = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                       : v.get<int64_t>();
    if (n < lo || n > hi) Fail(path, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return static_cast<int32_t>(n);
  }
  static std::string NameValue(const Json& v, const std::string& path, const std::vector<std::string>& allowed) {
    if (!v.is_string()) Fail(path, "expected a name, got " + pq::JsonKindOf(v));
    std::string s = v.get<std::string>();
    if (std::find(allowed.begin(), allowed.end(), s) == allowed.end())
      Fail(path, "unknown name \"" + s + "\" (" + OneOf(allowed) + ")");
    return s;
  }
  // Stream output keeps the bounds short in messages: 0.01 stays "0.01", where std::to_string
  // would give "0.010000".
  static std::string Text(double d) {
    std::ostringstream o;
    o << d;
    return o.str();
  }

 private:
  const Json& j_;
  std::string path_;
};

template <class E>
std::vector<std::string> EnumNames() {
  std::vector<std::string> out;
  for (E v : pq::EnumMembers<E>()) out.emplace_back(pq::EnumName(v));
  return out;
}

template <class E>
E EnumValue(const Json& v, const std::string& path) {
  // The result is dereferenced unchecked: NameValue has already refused names outside EnumNames,
  // so ParseEnum must accept each name that EnumName gives.
  return *pq::ParseEnum<E>(Obj::NameValue(v, path, EnumNames<E>()));
}

// An amount: a number, or [first, last] that grows over the levels of the stage.
struct Amount {
  int32_t first = 0, last = 0;
  // `t` runs from 0 at the first level of the stage to 1 at the last. With [10, 20], t = 0.25
  // gives 12.5, which lround takes away from zero to 13.
  int32_t At(double t) const { return static_cast<int32_t>(std::lround(first + (last - first) * t)); }
};

// A plain number becomes an Amount with equal ends, which At returns unchanged for any `t`. The
// two ends of a list may be in either order, so an amount can also shrink over a stage.
Amount ReadAmount(const Json& v, const std::string& path, int32_t lo, int32_t hi) {
  if (v.is_array()) {
    if (v.size() != 2) Fail(path, "expected [first, last], got a list of " + std::to_string(v.size()));
    return {Obj::IntValue(v[0], At(path, 0), lo, hi), Obj::IntValue(v[1], At(path, 1), lo, hi)};
  }
  int32_t n = Obj::IntValue(v, path, lo, hi);
  return {n, n};
}

struct GoalTemplate {
  PlannedGoal::Kind kind = PlannedGoal::Kind::Score;
  pq::BlockType blockType = pq::BlockType::Block1;
  Amount amount;
};

GoalTemplate ReadGoal(const Json& j, const std::string& path) {
  Obj o(j, path, {"score", "collect", "amount", "ice", "collectables"});
  // Each Has adds 0 or 1, so the sum counts the kinds named. Exactly one must be left for the
  // final else below to mean collectables.
  int kinds = o.Has("score") + o.Has("collect") + o.Has("ice") + o.Has("collectables");
  if (kinds != 1) Fail(path, "a goal names exactly one of score, collect, ice, collectables");
  GoalTemplate g;
  if (o.Has("score")) {
    g.kind = PlannedGoal::Kind::Score;
    g.amount = ReadAmount(o.Get("score"), o.PathOf("score"), 1, 1000000);
  } else if (o.Has("collect")) {
    g.kind = PlannedGoal::Kind::Collect;
    g.blockType = EnumValue<pq::BlockType>(o.Get("collect"), o.PathOf("collect"));
    if (!pq::IsColorType(g.blockType)) Fail(o.PathOf("collect"), "a collect goal takes a colour, Block1 ... Block6");
    if (!o.Has("amount")) Fail(o.PathOf("amount"), "missing");
    g.amount = ReadAmount(o.Get("amount"), o.PathOf("amount"), 1, 1000);
  } else if (o.Has("ice")) {
    g.kind = PlannedGoal::Kind::Ice;
    const Json& v = o.Get("ice");
    // "all" leaves the amount at its default 0, the mark for every iced cell. Numeric amounts
    // start at 1, so none can be mistaken for it.
    if (v.is_string()) {
      if (v.get<std::string>() != "all") Fail(o.PathOf("ice"), "expected \"all\" or an amount");
    } else {
      g.amount = ReadAmount(v, o.PathOf("ice"), 1, 1000);
    }
  } else {
    g.kind = PlannedGoal::Kind::Collectables;
    g.amount = ReadAmount(o.Get("collectables"), o.PathOf("collectables"), 1, 100);
  }
  // Refused rather than ignored, since the other kinds carry their amount in their own member.
  if (g.kind != PlannedGoal::Kind::Collect && o.Has("amount"))
    Fail(o.PathOf("amount"), "only a collect goal has an amount");
  return g;
}

std::pair<int32_t, int32_t> ReadSize(const Json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 2) Fail(path, "expected [width, height]");
  return {Obj::IntValue(v[0], At(path, 0), 3, 9), Obj::IntValue(v[1], At(path, 1), 3, 9)};
}

std::vector<pq::BoosterType> ReadBoosterList(const Json& v, const std::string& path) {
  if (!v.is_array()) Fail(path, "expected a list of booster names");
  std::vector<pq::BoosterType> out;
  for (size_t i = 0; i < v.size(); ++i) out.push_back(EnumValue<pq::BoosterType>(v[i], At(path, i)));
  return out;
}

// The win rate aimed at over the levels: a flat easy start, then a straight line from `first` to
// `last` with a repeating offset from `window`, held between `low` and `high`. `window` must not
// be empty, as TargetOf takes a remainder by its size.
struct Curve {
  double first = 0.95, last = 0.5, low = 0.2, high = 0.99;
  int32_t easyLevels = 10;
  double easyWinRate = 0.99;
  std::vector<double> window{0.0};
};

Curve ReadCurve(const Json& j, const std::string& path) {
  Obj o(j, path, {"first", "last", "min", "max", "easyLevels", "easyWinRate", "window"});
  Curve c;
  c.first = o.Number("first", c.first, 0.01, 1);
  c.last = o.Number("last", c.last, 0.01, 1);
  c.low = o.Number("min", c.low, 0.01, 1);
  c.high = o.Number("max", c.high, 0.01, 1);
  // std::clamp in TargetOf requires low <= high. The check also covers defaults: a plan giving
  // only a max of 0.1 fails against the default low of 0.2.
  if (c.low > c.high) Fail(o.PathOf("min"), "is above max");
  c.easyLevels = o.Int("easyLevels", c.easyLevels, 0, 1000);
  c.easyWinRate = o.Number("easyWinRate", c.easyWinRate, 0.01, 1);
  if (o.Has("window")) {
    const Json& w = o.List("window");
    if (w.empty()) Fail(o.PathOf("window"), "needs at least one offset");
    c.window.clear();
    for (size_t i = 0; i < w.size(); ++i) {
      if (!w[i].is_number()) Fail(At(o.PathOf("window"), i), "expected a number, got " + pq::JsonKindOf(w[i]));
      double d = w[i].get<double>();
      if (!(d >= -1 && d <= 1)) Fail(At(o.PathOf("window"), i), "must be between -1 and 1");
      c.window.push_back(d);
    }
  }
  return c;
}

StarShares ReadStars(const Json& j, const std::string& path) {
  Obj o(j, path, {"first", "headroom", "second", "third"});
  StarShares s;
  // A first threshold above the low winning scores would leave wins without a star.
  s.first = o.Number("first", s.first, 0, StarShares::kMostFirst);
  s.headroom = o.Number("headroom", s.headroom, 0, 0.9);
  s.second = o.Number("second", s.second, 0, 1);
  s.third = o.Number("third", s.third, 0, 1);
  // These checks run on the merged values, so a plan giving only third = 0.4 is refused against
  // the default second of 0.5. Second and third may be equal, first and second may not.
  if (s.second <= s.first) Fail(o.PathOf("second"), "must be above first");
  if (s.third < s.second) Fail(o.PathOf("third"), "must not be below second");
  return s;
}

// With the defaults and 225 levels, levels 0 to 9 get 0.99, level 10 gets 0.95, level 117 gets
// 0.95 - 0.45 * 107 / 214 = 0.725 and level 224 gets 0.5. The easy rate is returned as it is,
// without offset or clamping.
double TargetOf(const Curve& c, int32_t n, int32_t count) {
  if (n < c.easyLevels) return c.easyWinRate;
  // At least 1, so that a single level after the easy ones does not divide by zero; it gets
  // `first`.
  double span = std::max(1, count - 1 - c.easyLevels);
  double base = c.first + (c.last - c.first) * (n - c.easyLevels) / span;
  // The offset goes by the level id, not by the place in the stage, so its rhythm runs on across
  // stage borders.
  double t = base + c.window[n % c.window.size()];
  return std::clamp(t, c.low, c.high);
}

// Plans the levels of one stage into `out`, which must have `count` slots. Values on the stage are
// shared by its levels; the variants are taken in turn and may override the colours and the shape.
void ReadStage(const Json& j, const std::string& path, const Curve& curve, int32_t count,
               std::vector<std::optional<PlannedLevel>>& out) {
  Obj s(j, path,
        {"levels", "size", "sizeEnd", "colors", "shapes", "penalty", "timePenalty", "offeredBoosters", "variants"});
  if (!s.Has("levels")) Fail(s.PathOf("levels"), "missing");
  const Json& range = s.Get("levels");
  if (!range.is_array() || range.size() != 2) Fail(s.PathOf("levels"), "expected [first, last]");
  // Both ends are inclusive and below `count`, which keeps every out[n] in the loop within bounds.
  int32_t a = Obj::IntValue(range[0], At(s.PathOf("levels"), 0), 0, count - 1);
  int32_t b = Obj::IntValue(range[1], At(s.PathOf("levels"), 1), 0, count - 1);
  if (b < a) Fail(s.PathOf("levels"), "last is before first");
  if (!s.Has("size")) Fail(s.PathOf("size"), "missing");
  auto size = ReadSize(s.Get("size"), s.PathOf("size"));
  auto sizeEnd = s.Has("sizeEnd") ? ReadSize(s.Get("sizeEnd"), s.PathOf("sizeEnd")) : size;
  int32_t colors = s.Int("colors", 4, 2, 6);
  std::vector<std::string> shapes{"full"};
  if (s.Has("shapes")) {
    const Json& list = s.List("shapes");
    if (list.empty()) Fail(s.PathOf("shapes"), "needs at least one shape");
    shapes.clear();
    for (size_t i = 0; i < list.size(); ++i)
      shapes.push_back(Obj::NameValue(list[i], At(s.PathOf("shapes"), i), LevelLayout::ShapeNames()));
  }
  int32_t penalty = s.Int("penalty", 0, 0, 10);
  int32_t timePenalty = s.Int("timePenalty", 0, 0, 30);
  std::vector<pq::BoosterType> offered;
  if (s.Has("offeredBoosters")) offered = ReadBoosterList(s.Get("offeredBoosters"), s.PathOf("offeredBoosters"));
  const Json& variants = s.List("variants");
  if (variants.empty()) Fail(s.PathOf("variants"), "needs at least one variant");

  for (int32_t n = a; n <= b; ++n) {
    if (out[n]) Fail(s.PathOf("levels"), "level " + std::to_string(n) + " is already planned by an earlier stage");
    // Variants and shapes each cycle from the start of the stage: in levels 20 to 29 with three
    // variants, level 24 takes variants[1]. Two variants with three shapes repeat as a pair only
    // after six levels.
    const size_t vi = static_cast<size_t>(n - a) % variants.size();
    const std::string vpath = At(s.PathOf("variants"), vi);
    Obj v(variants[vi], vpath,
          {"limitType", "goals", "ice", "stones", "balls", "placedCollectables", "collectableChance", "startBoosters",
           "award", "colors", "shape"});
    // A stage of one level has no span to divide by and uses the first value of each amount.
    const double t = b == a ? 0.0 : static_cast<double>(n - a) / (b - a);
    PlannedLevel planned;
    planned.id = n;
    // A width going from 5 to 7 over five levels gives 5, 6, 6, 7, 7, since halves round up.
    // Without sizeEnd both ends are equal and the size stays put.
    planned.width = static_cast<int32_t>(std::lround(size.first + (sizeEnd.first - size.first) * t));
    planned.height = static_cast<int32_t>(std::lround(size.second + (sizeEnd.second - size.second) * t));
    planned.colors = v.Int("colors", colors, 2, 6);
    planned.shape = v.Has("shape") ? v.Name("shape", "full", LevelLayout::ShapeNames())
                                   : shapes[static_cast<size_t>(n - a) % shapes.size()];
    planned.ice = v.Name("ice", "none", LevelLayout::IceNames());
    planned.stones = v.Name("stones", "none", LevelLayout::StoneNames());
    planned.balls = v.Name("balls", "none", LevelLayout::StoneNames());
    planned.placedCollectables = v.Int("placedCollectables", 0, 0, 9);
    planned.collectableChance = v.Int("collectableChance", 0, 0, 100);
    planned.limitType =
        v.Has("limitType") ? EnumValue<pq::LimitType>(v.Get("limitType"), v.PathOf("limitType")) : pq::LimitType::Moves;
    // The penalty is in the unit of the limit, moves or seconds, so each kind has its own stage
    // value.
    planned.penalty = planned.limitType == pq::LimitType::Moves ? penalty : timePenalty;
    if (v.Has("award")) planned.award = EnumValue<pq::BoosterType>(v.Get("award"), v.PathOf("award"));
    if (planned.award && planned.limitType != pq::LimitType::Moves)
      Fail(v.PathOf("award"), "only a moves level turns its moves left into boosters");
    planned.offeredBoosters = offered;
    if (v.Has("startBoosters")) {
      const Json& list = v.List("startBoosters");
      for (size_t i = 0; i < list.size(); ++i) {
        Obj b(list[i], At(v.PathOf("startBoosters"), i), {"type", "at"});
        if (!b.Has("type") || !b.Has("at")) Fail(b.path(), "a start booster needs a type and a place (at)");
        StartBooster sb;
        sb.type = EnumValue<pq::BoosterType>(b.Get("type"), b.PathOf("type"));
        sb.at = b.Name("at", "", LevelLayout::PlacementNames());
        planned.startBoosters.push_back(sb);
      }
    }
    const Json& goals = v.List("goals");
    for (size_t gi = 0; gi < goals.size(); ++gi) {
      GoalTemplate g = ReadGoal(goals[gi], At(v.PathOf("goals"), gi));
      int32_t amount = g.amount.At(t);
      // Rounds to the nearest 50 with integer division: 1224 becomes 1200 and 1230 becomes 1250.
      // The floor of 50 keeps small amounts from rounding to 0; a fixed amount is kept exactly as
      // written.
      if (g.kind == PlannedGoal::Kind::Score && g.amount.first != g.amount.last)
        amount = std::max<int32_t>(50, (amount + 25) / 50 * 50);  // growing score goals stay round
      planned.goals.push_back({g.kind, g.blockType, amount});
    }
    planned.targetWinRate = TargetOf(curve, n, count);
    // Lay the level out once here, so that a pattern that does not fit is reported at its place.
    std::string why;
    // Only success matters here and the built level is dropped. The call has to follow the goals
    // and boosters, as Build judges the whole PlannedLevel.
    if (!LevelLayout::Build(planned, why)) Fail(vpath, "level " + std::to_string(n) + ": " + why);
    out[n] = std::move(planned);
  }
}

LevelPlan ReadPlan(const Json& j) {
  Obj o(j, "",
        {"levelCount", "seed", "calibrationPlays", "secondsPerTap", "stars", "moves", "seconds", "curve",
         "configuration", "stages"});
  LevelPlan plan;
  const int32_t count = o.Int("levelCount", 225, 1, 10000);
  plan.seed = static_cast<uint64_t>(o.Int("seed", 1, 0, INT32_MAX));
  plan.calibrationPlays = o.Int("calibrationPlays", plan.calibrationPlays, 5, 10000);
  plan.secondsPerTap = o.Number("secondsPerTap", plan.secondsPerTap, 0.1, 30);
  if (o.Has("stars")) plan.stars = ReadStars(o.Get("stars"), o.PathOf("stars"));
  // Reads a [least, most] pair, leaving the defaults in place when it is absent. The low end
  // becomes the lower bound for the high end, so [10, 5] fails with "must be between 10 and
  // 100000".
  auto range = [&](const std::string& name, int32_t& lo, int32_t& hi) {
    if (!o.Has(name)) return;
    const Json& v = o.Get(name);
    if (!v.is_array() || v.size() != 2) Fail(o.PathOf(name), "expected [least, most]");
    lo = Obj::IntValue(v[0], At(o.PathOf(name), 0), 1, 100000);
    hi = Obj::IntValue(v[1], At(o.PathOf(name), 1), lo, 100000);
  };
  range("moves", plan.minMoves, plan.maxMoves);
  range("seconds", plan.minSeconds, plan.maxSeconds);
  Curve curve = o.Has("curve") ? ReadCurve(o.Get("curve"), o.PathOf("curve")) : Curve{};
  if (o.Has("configuration")) {
    try {
      // Read with an empty path; the catch puts "configuration" in front of whatever the reader
      // reports.
      pq::ReadJsonValue(o.Get("configuration"), "", plan.configuration);
    } catch (const std::exception& e) {
      Fail(o.PathOf("configuration"), e.what());
    }
  }
  const Json& stages = o.List("stages");
  std::vector<std::optional<PlannedLevel>> planned(count);
  for (size_t i = 0; i < stages.size(); ++i) ReadStage(stages[i], At("stages", i), curve, count, planned);
  // Must come before the slots are dereferenced below. Moving them over in order makes the index
  // in plan.levels equal the level id.
  for (int32_t n = 0; n < count; ++n)
    if (!planned[n]) Fail("stages", "no stage plans level " + std::to_string(n));
  for (auto& s : planned) plan.levels.push_back(std::move(*s));
  return plan;
}

}  // namespace

// The plan is assigned only when ReadPlan returns, so a failure at any point leaves it empty with
// the error set, never half filled.
PlanResult ParsePlan(const std::string& text) {
  PlanResult r;
  try {
    r.plan = ReadPlan(Json::parse(text));
  } catch (const nlohmann::json::parse_error& e) {
    r.error = std::string("not valid JSON: ") + e.what();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

// Puts the file's path in front of any message from ParsePlan, whose own paths start inside the
// JSON.
PlanResult LoadPlan(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {std::nullopt, "cannot read the plan " + path};
  std::stringstream ss;
  ss << in.rdbuf();
  PlanResult r = ParsePlan(ss.str());
  if (!r.error.empty()) r.error = path + ": " + r.error;
  return r;
}

}  // namespace pqlevels
