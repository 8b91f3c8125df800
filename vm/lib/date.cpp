// Date: a moment (seconds since 1970 UTC, with fractions) and a remembered
// time zone; Duration: a signed length of time in seconds.
#include "native.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

struct DateData {
    double t = 0;
    int minutesWest = 0;
    bool dst = false;
};

DateData *DD(IoObject *o) { return static_cast<DateData *>(dataPtr(o)); }

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Re-reads TZ on every conversion, so a script that changes it sees the change.
std::tm localAt(double t) {
    tzset();
    std::time_t s = std::time_t(std::floor(t));
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

// The local time of a Date; raises for moments no calendar reaches.
std::tm localOf(IoObject *self, IoObject *m) {
    double t = DD(self)->t;
    if (!(std::fabs(t) < 1e16)) raise(vmOf(self), m, "Io Assertion 'date out of range'");
    return localAt(t);
}

// The process's current zone: minutes west of UTC and the DST flag.
void systemZone(DateData *d) {
    std::tm tm = localAt(nowSeconds());
    d->minutesWest = int(-tm.tm_gmtoff / 60);
    d->dst = tm.tm_isdst > 0;
}

void dateFree(void *p) { delete DD(static_cast<IoObject *>(p)); }

void *dateClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *d = allocObject(vm, vm->tags.date);
    setProtos(d, {proto});
    setDataPtr(d, new DateData(DD(proto) ? *DD(proto) : DateData{}));
    return d;
}

bool isDate(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.date; }
void *durationClone(void *p);
bool isDuration(IoObject *o) { return tagOf(o)->cloneFunc == durationClone; }

IoObject *dateArg(Vm *vm, IoObject *m, IoObject *locals, int i) {
    IoObject *o = argAt(vm, m, locals, i);
    if (!isDate(vm, o)) argTypeError(vm, m, i, "Date", o);
    return o;
}

IoObject *durationArg(Vm *vm, IoObject *m, IoObject *locals, int i, const char *method = nullptr) {
    IoObject *o = argAt(vm, m, locals, i);
    if (!isDuration(o)) {
        if (!method) argTypeError(vm, m, i, "Duration", o);
        raise(vm, m, "argument %d to method '%s' must be a Duration, not a '%s'", i, method, typeName(o).c_str());
    }
    return o;
}

void requireArgs(Vm *vm, IoObject *m, int n) {
    if (argCount(m) < n) {
        std::string name(nameOf(m));
        raise(vm, m, "[Date %s] requires %d arguments\n", name.c_str(), n);
    }
}

IoObject *cloneDate(IoObject *self, double t) {
    IoObject *d = cloneObject(self);
    DD(d)->t = t;
    return d;
}

// ---- Duration --------------------------------------------------------------

constexpr double kYear = 365 * 86400.0;

double &SECS(IoObject *o) { return D(o)->data.d; }

// A new Duration whatever the `Duration` slot now holds.
IoObject *newDuration(Vm *vm, double secs) {
    IoObject *proto = slotGet(vm->core, symbol(vm, "Duration"));
    IoTag *tag = nullptr;
    for (IoTag *t : vm->ownedTags)
        if (t->cloneFunc == durationClone) tag = t;
    IoObject *d = allocObject(vm, tag);
    setProtos(d, {proto && isDuration(proto) ? proto : vm->objectProto});
    SECS(d) = secs;
    return d;
}

void *durationClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *d = allocObject(vm, tagOf(proto));
    setProtos(d, {proto});
    SECS(d) = SECS(proto);
    return d;
}

// Components of a length: whole years of 365 days, then days, hours,
// minutes, and the seconds left; each truncated toward zero.
struct Parts {
    double years, days, hours, minutes, seconds;
    explicit Parts(double t)
        : years(std::trunc(t / kYear) + 0.0), days(std::trunc(std::fmod(t, kYear) / 86400) + 0.0),
          hours(std::trunc(std::fmod(t, 86400) / 3600) + 0.0), minutes(std::trunc(std::fmod(t, 3600) / 60) + 0.0),
          seconds(std::fmod(t, 60) + 0.0) {}
};

template <double Parts::*F, int Unit>
IoObject *du_part(IoObject *self, IoObject *, IoObject *) { return num(V(self), Parts(SECS(self)).*F); }

template <double Parts::*F, int Unit>
IoObject *du_setPart(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(V(self), m, locals, 0);
    double unit = Unit == 0 ? kYear : Unit;
    SECS(self) += (n - Parts(SECS(self)).*F) * unit;
    return self;
}

IoObject *du_asNumber(IoObject *self, IoObject *, IoObject *) { return num(V(self), SECS(self)); }

IoObject *du_fromNumber(IoObject *self, IoObject *locals, IoObject *m) {
    SECS(self) = argNum(V(self), m, locals, 0);
    return self;
}

IoObject *du_addInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    SECS(self) += SECS(durationArg(V(self), m, locals, 0, "+="));
    return self;
}
IoObject *du_subInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    SECS(self) -= SECS(durationArg(V(self), m, locals, 0, "-="));
    return self;
}
IoObject *du_add(IoObject *self, IoObject *locals, IoObject *m) {
    double d = SECS(durationArg(V(self), m, locals, 0, "+="));
    return newDuration(V(self), SECS(self) + d);
}
IoObject *du_sub(IoObject *self, IoObject *locals, IoObject *m) {
    double d = SECS(durationArg(V(self), m, locals, 0, "-="));
    return newDuration(V(self), SECS(self) - d);
}

std::string printfNumber(const char *fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

IoObject *du_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *f = argAt(vm, m, locals, 0);
    if (f != nil(vm) && !isSeq(vm, f)) argTypeError(vm, m, 0, "Sequence", f);
    std::string fmt = f == nil(vm) ? "%Y years %d days %H:%M:%S" : std::string(sv(f));
    Parts p(SECS(self));
    std::string out;
    for (size_t i = 0; i < fmt.size(); i++) {
        char c = i + 1 < fmt.size() && fmt[i] == '%' ? fmt[i + 1] : 0;
        switch (c) {
        case 'Y': out += printfNumber("%.0f", p.years); break;
        case 'y': out += printfNumber("%04.0f", p.years); break;
        case 'd': out += printfNumber("%02.0f", p.days); break;
        case 'H': out += printfNumber("%02.0f", p.hours); break;
        case 'M': out += printfNumber("%02.0f", p.minutes); break;
        case 'S': out += printfNumber("%02f", p.seconds); break;
        default: out += fmt[i]; continue;
        }
        i++;
    }
    return symbol(vm, out);
}

int orderOf(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// compare and == by value against the same kind, by identity otherwise.
template <bool (*Same)(IoObject *), double (*Value)(IoObject *)>
IoObject *valueCompare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (Same(o)) return num(vm, orderOf(Value(self), Value(o)));
    return num(vm, self < o ? -1 : self > o ? 1 : 0);
}
template <bool (*Same)(IoObject *), double (*Value)(IoObject *), bool Eq>
IoObject *valueEquals(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    bool same = Same(o) ? Value(self) == Value(o) : self == o;
    return boolean(vm, same == Eq);
}

double durationValue(IoObject *o) { return SECS(o); }

// Duration methods check their receiver first.
template <Fn F>
IoObject *DU(IoObject *self, IoObject *locals, IoObject *m) {
    if (!isDuration(self)) raise(V(self), m, "CFunction defined for type Duration but called on type %s", tagOf(self)->name);
    return F(self, locals, m);
}
bool isDateObject(IoObject *o) { return isDate(vmOf(o), o); }
double dateValue(IoObject *o) { return DD(o)->t; }

// ---- Date --------------------------------------------------------------------

IoObject *d_now(IoObject *self, IoObject *, IoObject *) {
    DD(self)->t = nowSeconds();
    systemZone(DD(self));
    return self;
}
IoObject *d_asNumber(IoObject *self, IoObject *, IoObject *) { return num(V(self), DD(self)->t); }
IoObject *d_fromNumber(IoObject *self, IoObject *locals, IoObject *m) {
    DD(self)->t = argNum(V(self), m, locals, 0);
    return self;
}
IoObject *d_copy(IoObject *self, IoObject *locals, IoObject *m) {
    *DD(self) = *DD(dateArg(V(self), m, locals, 0));
    return self;
}
IoObject *d_secondsSince(IoObject *self, IoObject *locals, IoObject *m) {
    double other = DD(dateArg(V(self), m, locals, 0))->t;
    return num(V(self), DD(self)->t - other);
}
IoObject *d_secondsSinceNow(IoObject *self, IoObject *, IoObject *) { return num(V(self), nowSeconds() - DD(self)->t); }
IoObject *d_isPast(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), DD(self)->t < nowSeconds()); }

std::string strftimeText(const std::string &fmt, const std::tm &tm) {
    if (fmt.empty()) return "";
    for (size_t size = 256;; size *= 4) {
        std::string buf(size, '\0');
        size_t n = std::strftime(buf.data(), size, fmt.c_str(), &tm);
        if (n > 0 || size > fmt.size() * 64 + 4096) return buf.substr(0, n);
    }
}

IoObject *d_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *f = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    if (f == nil(vm)) f = send(vm, self, symbol(vm, "format"));
    if (!isSeq(vm, f)) argTypeError(vm, m, 0, "Sequence", f);
    return symbol(vm, strftimeText(std::string(sv(f)), localOf(self, m)));
}

// The process's current UTC offset as +hh<sep>mm.
std::string offsetText(const char *sep) {
    long off = localAt(nowSeconds()).tm_gmtoff;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%02ld%s%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600, sep, std::labs(off) / 60 % 60);
    return buf;
}

IoObject *d_asAtomDate(IoObject *self, IoObject *, IoObject *m) {
    return symbol(V(self), strftimeText("%Y-%m-%dT%H:%M:%S", localOf(self, m)) + offsetText(":"));
}

IoObject *d_gmtOffset(IoObject *self, IoObject *, IoObject *) { return symbol(V(self), offsetText("")); }
IoObject *d_gmtOffsetSeconds(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(localAt(nowSeconds()).tm_gmtoff)); }
IoObject *d_zone(IoObject *self, IoObject *, IoObject *) { return symbol(V(self), strftimeText("%Z", localAt(nowSeconds()))); }

IoObject *d_asNumberString(IoObject *self, IoObject *, IoObject *) {
    std::string s = formatNumber(DD(self)->t);
    if (s.size() < 27) s.append(27 - s.size(), '0');
    return symbol(V(self), s);
}
IoObject *d_timeStampString(IoObject *self, IoObject *, IoObject *) {
    std::string s = formatNumber(nowSeconds());
    if (s.size() < 27) s.append(27 - s.size(), '0');
    return symbol(V(self), s);
}

template <int std::tm::*F, int Offset>
IoObject *d_field(IoObject *self, IoObject *, IoObject *m) {
    return num(V(self), localOf(self, m).*F + Offset);
}
IoObject *d_second(IoObject *self, IoObject *, IoObject *m) {
    double t = DD(self)->t;
    return num(V(self), localOf(self, m).tm_sec + (t - std::floor(t)));
}

// Sets the receiver to the local time tm, keeping the fraction of a second.
void setLocal(IoObject *self, std::tm tm, bool keepFraction = true) {
    double t = DD(self)->t;
    double frac = keepFraction ? t - std::floor(t) : 0;
    tm.tm_isdst = -1;
    DD(self)->t = double(std::mktime(&tm)) + frac;
}

void checkRange(Vm *vm, IoObject *m, const char *what, double v, int lo, int hi) {
    if (!(v >= lo && v <= hi)) raise(vm, m, "Io Assertion '%s must be within range %d-%d'", what, lo, hi);
}

template <int std::tm::*F, int Offset, int Lo, int Hi>
IoObject *d_setField(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double n = std::trunc(argNum(vm, m, locals, 0));
    static const char *names[] = {"second", "minute", "hour", "month", "year"};
    const char *what = F == &std::tm::tm_sec ? names[0] : F == &std::tm::tm_min ? names[1] : F == &std::tm::tm_hour ? names[2]
                     : F == &std::tm::tm_mon ? names[3] : names[4];
    if (Lo <= Hi) checkRange(vm, m, what, n, Lo, Hi);
    else if (!(std::fabs(n) < 1e9)) raise(vm, m, "Io Assertion 'year must be a finite number'");
    std::tm tm = localOf(self, m);
    tm.*F = int(n) - Offset;
    setLocal(self, tm, F != &std::tm::tm_sec);
    return self;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

IoObject *d_setDay(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double n = std::trunc(argNum(vm, m, locals, 0));
    std::tm tm = localOf(self, m);
    int hi = tm.tm_mon == 1 ? (isLeap(tm.tm_year + 1900) ? 29 : 28) : tm.tm_mon == 10 ? 30 : 31;
    checkRange(vm, m, "day", n, 1, hi);
    tm.tm_mday = int(n);
    setLocal(self, tm);
    return self;
}

IoObject *d_setGmtOffset(IoObject *self, IoObject *locals, IoObject *m) {
    double west = argNum(V(self), m, locals, 0);
    if (!(std::fabs(west) < 1e6)) raise(V(self), m, "Io Assertion 'zone offset out of range'");
    DD(self)->minutesWest = int(west);
    return self;
}
IoObject *d_setToUTC(IoObject *self, IoObject *, IoObject *) {
    DD(self)->minutesWest = 0;
    DD(self)->dst = false;
    return self;
}

// Minutes west of UTC in effect for a zone, DST counting as one hour east.
double effectiveWest(int west, bool dst) { return double(west) - (dst ? 60 : 0); }

void shiftZone(IoObject *self, int west, bool dst) {
    DateData *d = DD(self);
    d->t += (effectiveWest(d->minutesWest, d->dst) - effectiveWest(west, dst)) * 60;
    d->minutesWest = west;
    d->dst = dst;
}

IoObject *d_convertToZone(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double west = argNum(vm, m, locals, 0);
    bool dst = truthy(vm, argAt(vm, m, locals, 1));
    if (!(std::fabs(west) < 1e6)) raise(vm, m, "Io Assertion 'zone offset out of range'");
    shiftZone(self, int(west), dst);
    return self;
}
IoObject *d_convertToUTC(IoObject *self, IoObject *, IoObject *) {
    shiftZone(self, 0, false);
    return self;
}
IoObject *d_convertToLocal(IoObject *self, IoObject *, IoObject *) {
    DateData sys;
    systemZone(&sys);
    shiftZone(self, sys.minutesWest, sys.dst);
    return self;
}

IoObject *d_isDST(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), DD(self)->dst); }
IoObject *d_isDaylightSavingsTime(IoObject *self, IoObject *, IoObject *m) {
    return boolean(V(self), localOf(self, m).tm_isdst > 0);
}
IoObject *d_isToday(IoObject *self, IoObject *, IoObject *m) {
    std::tm a = localOf(self, m), b = localAt(nowSeconds());
    return boolean(V(self), a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday);
}
IoObject *d_isValidTime(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double h = argNum(vm, m, locals, 0), mi = argNum(vm, m, locals, 1), s = argNum(vm, m, locals, 2);
    if (h < 0) h += 24;
    if (mi < 0) mi += 60;
    if (s < 0) s += 60;
    return boolean(vm, h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60);
}

IoObject *d_today(IoObject *self, IoObject *l, IoObject *m) {
    d_now(self, l, m);
    std::tm tm = localOf(self, m);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    setLocal(self, tm, false);
    return self;
}

IoObject *d_fromString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    requireArgs(vm, m, 2);
    std::string text(sv(argSeq(vm, m, locals, 0)));
    std::string fmt(sv(argSeq(vm, m, locals, 1)));
    std::tm tm{};
    tm.tm_mday = 1;
    const char *end = ::strptime(text.c_str(), fmt.c_str(), &tm);
    if (!end || *end) raise(vm, m, "text '%s' does not match date format '%s'", text.c_str(), fmt.c_str());
    setLocal(self, tm);
    return self;
}

IoObject *d_asSerialization(IoObject *self, IoObject *, IoObject *m) {
    DateData *d = DD(self);
    double whole = std::floor(d->t);
    if (!(std::fabs(whole) < 2147483648.0)) raise(V(self), m, "Io Assertion 'date out of range'");
    int32_t items[4] = {int32_t(whole), int32_t(std::llround((d->t - whole) * 1e6)), d->minutesWest, d->dst ? 1 : 0};
    IoObject *s = newSeq(V(self), std::string_view(reinterpret_cast<const char *>(items), sizeof items));
    UA(s)->itemType = CTYPE_int32_t;
    return s;
}

IoObject *d_fromSerialization(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *s = argAt(vm, m, locals, 0);
    if (!isSeq(vm, s) || UA(s)->itemType != CTYPE_int32_t || UA(s)->size != 4 * sizeof(int32_t))
        raise(vm, m, "Expected a serialization sequence comprising 4 int32 items.");
    int32_t items[4];
    std::memcpy(items, UA(s)->bytes, sizeof items);
    DateData *d = DD(self);
    d->t = double(items[0]) + items[1] / 1e6;
    d->minutesWest = items[2];
    d->dst = items[3] != 0;
    return self;
}

IoObject *d_add(IoObject *self, IoObject *locals, IoObject *m) {
    double secs = SECS(durationArg(V(self), m, locals, 0));
    return cloneDate(self, DD(self)->t + secs);
}
IoObject *d_addInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    DD(self)->t += SECS(durationArg(V(self), m, locals, 0));
    return self;
}
IoObject *d_subInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    DD(self)->t -= SECS(durationArg(V(self), m, locals, 0));
    return self;
}
IoObject *d_sub(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (isDate(vm, o)) return newDuration(vm, DD(self)->t - DD(o)->t);
    if (isDuration(o)) return cloneDate(self, DD(self)->t - SECS(o));
    raise(vm, m, "argument 0 to method '-' must be a Date or Duration");
}

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }
IoObject *d_clock(IoObject *self, IoObject *, IoObject *) { return num(V(self), cpuSeconds()); }

template <double (*Clock)()>
IoObject *d_timeToRun(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    requireArgs(vm, m, 1);
    double start = Clock();
    argAt(vm, m, locals, 0);
    return num(vm, Clock() - start);
}

}  // namespace

IoObject *newDateAt(Vm *vm, double seconds) {
    IoObject *d = cloneObject(vm->dateProto);
    DD(d)->t = seconds;
    return d;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::date>;

void initDate(Vm *vm) {
    vm->tags.date = newTag(vm, "Date", dateClone, dateFree, nullptr);
    IoObject *dp = allocObject(vm, vm->tags.date);
    setProtos(dp, {vm->objectProto});
    setDataPtr(dp, new DateData{});
    d_now(dp, nullptr, nullptr);
    vm->dateProto = dp;
    slotSet(dp, symbol(vm, "format"), symbol(vm, "%Y-%m-%d %H:%M:%S %Z"));
    addMethods(dp, {
        {"now", T<d_now>}, {"asNumber", T<d_asNumber>}, {"fromNumber", T<d_fromNumber>}, {"copy", T<d_copy>},
        {"secondsSince", T<d_secondsSince>}, {"secondsSinceNow", T<d_secondsSinceNow>}, {"isPast", T<d_isPast>},
        {"asString", T<d_asString>}, {"asAtomDate", T<d_asAtomDate>}, {"asNumberString", T<d_asNumberString>},
        {"timeStampString", d_timeStampString}, {"gmtOffset", d_gmtOffset}, {"gmtOffsetSeconds", d_gmtOffsetSeconds},
        {"zone", d_zone}, {"year", T<d_field<&std::tm::tm_year, 1900>>}, {"month", T<d_field<&std::tm::tm_mon, 1>>},
        {"day", T<d_field<&std::tm::tm_mday, 0>>}, {"hour", T<d_field<&std::tm::tm_hour, 0>>},
        {"minute", T<d_field<&std::tm::tm_min, 0>>}, {"second", T<d_second>},
        {"setYear", T<d_setField<&std::tm::tm_year, 1900, 1, 0>>}, {"setMonth", T<d_setField<&std::tm::tm_mon, 1, 1, 12>>},
        {"setDay", T<d_setDay>}, {"setHour", T<d_setField<&std::tm::tm_hour, 0, 0, 23>>},
        {"setMinute", T<d_setField<&std::tm::tm_min, 0, 0, 59>>}, {"setSecond", T<d_setField<&std::tm::tm_sec, 0, 0, 59>>},
        {"setGmtOffset", T<d_setGmtOffset>}, {"setToUTC", T<d_setToUTC>}, {"convertToZone", T<d_convertToZone>},
        {"convertToUTC", T<d_convertToUTC>}, {"convertToLocal", T<d_convertToLocal>}, {"isDST", T<d_isDST>},
        {"isDaylightSavingsTime", T<d_isDaylightSavingsTime>}, {"isToday", T<d_isToday>},
        {"isValidTime", d_isValidTime}, {"today", T<d_today>}, {"fromString", T<d_fromString>},
        {"asSerialization", T<d_asSerialization>}, {"fromSerialization", T<d_fromSerialization>},
        {"+", T<d_add>}, {"+=", T<d_addInPlace>}, {"-", T<d_sub>}, {"-=", T<d_subInPlace>},
        {"clock", d_clock}, {"cpuSecondsToRun", d_timeToRun<cpuSeconds>}, {"secondsToRun", d_timeToRun<nowSeconds>},
        {"compare", T<valueCompare<isDateObject, dateValue>>}, {"==", T<valueEquals<isDateObject, dateValue, true>>},
        {"!=", T<valueEquals<isDateObject, dateValue, false>>},
    });
    slotSet(vm->core, symbol(vm, "Date"), dp);

    IoTag *dt = newTag(vm, "Duration", durationClone, nullptr, nullptr);
    IoObject *du = allocObject(vm, dt);
    setProtos(du, {vm->objectProto});
    SECS(du) = 0;
    addMethods(du, {
        {"asNumber", DU<du_asNumber>}, {"totalSeconds", DU<du_asNumber>}, {"fromNumber", DU<du_fromNumber>},
        {"years", DU<du_part<&Parts::years, 0>>}, {"setYears", DU<du_setPart<&Parts::years, 0>>},
        {"days", DU<du_part<&Parts::days, 86400>>}, {"setDays", DU<du_setPart<&Parts::days, 86400>>},
        {"hours", DU<du_part<&Parts::hours, 3600>>}, {"setHours", DU<du_setPart<&Parts::hours, 3600>>},
        {"minutes", DU<du_part<&Parts::minutes, 60>>}, {"setMinutes", DU<du_setPart<&Parts::minutes, 60>>},
        {"seconds", DU<du_part<&Parts::seconds, 1>>}, {"setSeconds", DU<du_setPart<&Parts::seconds, 1>>},
        {"asString", DU<du_asString>}, {"+", DU<du_add>}, {"-", DU<du_sub>}, {"+=", DU<du_addInPlace>}, {"-=", DU<du_subInPlace>},
        {"compare", DU<valueCompare<isDuration, durationValue>>}, {"==", DU<valueEquals<isDuration, durationValue, true>>},
        {"!=", DU<valueEquals<isDuration, durationValue, false>>},
    });
    slotSet(vm->core, symbol(vm, "Duration"), du);
}

}  // namespace iovm
