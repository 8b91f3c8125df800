// Date: a moment (whole seconds and whole microseconds since 1970 UTC) and a
// remembered time zone; Duration: a signed length of time in seconds.
#include "native.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

namespace iovm {

namespace {

// Moments a calendar reaches, in seconds either side of 1970.
constexpr double kDateLimit = 1e16;

// sec and usec hold the moment, both with its sign: -1.5 is sec -1 and usec -500000. minutesWest
// and dst are only a remembered zone: t() ignores them, and calendar fields are read in the
// process's own zone, not in this one.
struct DateData {
    int64_t sec = 0;
    int32_t usec = 0;  // same sign as sec, |usec| < 1e6
    int minutesWest = 0;
    bool dst = false;
    // Exact in microseconds while they fit a double's mantissa (until year 2255).
    double t() const { return std::llabs(sec) < 9000000000 ? double(sec * 1000000 + usec) / 1e6 : double(sec) + usec / 1e6; }
    // Keeps whole microseconds, truncating toward zero; t must be within kDateLimit.
    // A t within one unit of its last place of a whole microsecond counts as that
    // microsecond (our choice: so that `asNumber + 90` stays 90 seconds later).
    void setT(double t) {
        // Whole seconds are split off first, and both parts keep the sign of t: -1.25 gives whole
        // -1 and us -250000.
        double whole = std::trunc(t);
        double us = (t - whole) * 1e6, near = std::round(us);
        // The gap between neighbouring doubles at this size, in microseconds. For t near 1.7e9 it
        // is 2^-22 seconds, about 0.24 microseconds, so a fraction that close to a whole
        // microsecond is rounded and others are truncated.
        double ulp = (std::nextafter(std::fabs(t), INFINITY) - std::fabs(t)) * 1e6;
        us = std::fabs(us - near) <= ulp ? near : std::trunc(us);
        // Rounding can bring us up to 1000000; the division then carries one second into sec and
        // fmod leaves 0 in usec, which keeps usec below a full second.
        sec = int64_t(whole) + int64_t(us / 1e6);
        usec = int32_t(std::fmod(us, 1e6));
    }
};

DateData *DD(IoObject *o) { return static_cast<DateData *>(dataPtr(o)); }

// NaN fails this comparison and is refused along with the infinities. The limit also keeps the
// conversions to int64_t in setT within range.
bool inDateRange(double t) { return std::fabs(t) < kDateLimit; }

// Sets a Date's moment, raising (and leaving it unchanged) for one no calendar reaches.
void setMoment(IoObject *self, IoObject *m, double t) {
    if (!inDateRange(t)) raiseAssertion(vmOf(self), m, "date out of range");
    DD(self)->setT(t);
}

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Re-reads TZ on every conversion, so a script that changes it sees the change.
std::tm localAt(double t) {
    tzset();
    // Floor, not truncation: -0.5 belongs to second -1, the last one before 1970. date_second and
    // setLocal take the fraction against floor too, and these must agree.
    std::time_t s = std::time_t(std::floor(t));
    std::tm tm{};
    localtime_r(&s, &tm);
    return tm;
}

// The local time of a Date; raises for moments no calendar reaches.
std::tm localOf(IoObject *self, IoObject *m) {
    double t = DD(self)->t();
    // Checked again on reading because shiftZone changes sec without going through setMoment.
    if (!inDateRange(t)) raiseAssertion(vmOf(self), m, "date out of range");
    return localAt(t);
}

// The process's current zone: minutes west of UTC and the DST flag.
void systemZone(DateData *d) {
    std::tm tm = localAt(nowSeconds());
    // tm_gmtoff counts seconds east, so the sign is turned: 7200 becomes -120 minutes.
    d->minutesWest = int(-tm.tm_gmtoff / 60);
    d->dst = tm.tm_isdst > 0;
}

bool isDate(Vm *vm, IoObject *o) { return tagOf(o) == vm->tags.date; }
// Declared early because isDuration recognises a Duration by this function's address, which works
// even when a script has replaced the Duration slot.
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
    // This only counts, so a call with too few arguments raises before one of them is evaluated.
    if (argCount(m) < n) {
        std::string name(nameOf(m));
        raise(vm, m, "[Date %s] requires %d arguments\n", name.c_str(), n);
    }
}

IoObject *cloneDate(IoObject *self, IoObject *m, double t) {
    if (!inDateRange(t)) raiseAssertion(vmOf(self), m, "date out of range");
    IoObject *d = cloneObject(self);
    DD(d)->setT(t);
    return d;
}

// ---- Duration --------------------------------------------------------------

constexpr double kYear = 365 * 86400.0;

// Returns a reference, so callers assign through it. The length sits in the object itself, which
// is why the Duration tag gets no free function in initDate.
double &SECS(IoObject *o) { return D(o)->data.d; }

// A new Duration whatever the `Duration` slot now holds.
IoObject *newDuration(Vm *vm, double secs) {
    IoObject *proto = slotGet(vm->core, symbol(vm, "Duration"));
    IoTag *tag = nullptr;
    // The tag is looked up among the Vm's own tags by its clone function, since a script may have
    // put something else in the slot. initDate must have created it before.
    for (IoTag *t : vm->ownedTags)
        if (t->cloneFunc == durationClone) tag = t;
    IoObject *d = allocObject(vm, tag);
    // A slot value of another kind cannot serve as prototype, so Object takes its place; the new
    // object still passes isDuration through its tag.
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
    // Adding 0.0 turns a negative zero into plain zero, so that a part of a small negative length
    // does not print as -0. For 100000 seconds the parts are 0 years, 1 day, 3 hours, 46 minutes
    // and 40 seconds. For a negative length the nonzero parts are negative.
    explicit Parts(double t)
        : years(std::trunc(t / kYear) + 0.0), days(std::trunc(std::fmod(t, kYear) / 86400) + 0.0),
          hours(std::trunc(std::fmod(t, 86400) / 3600) + 0.0), minutes(std::trunc(std::fmod(t, 3600) / 60) + 0.0),
          seconds(std::fmod(t, 60) + 0.0) {}
};

template <double Parts::*F, int Unit>
IoObject *duration_part(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), Parts(SECS(self)).*F); }

template <double Parts::*F, int Unit>
IoObject *duration_setPart(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(vmOf(self), m, locals, 0);
    double unit = Unit == 0 ? kYear : Unit;
    // Adds only the difference for this part, so the others keep their values: at 100000 seconds,
    // setHours(5) adds 2 * 3600 and gives 107200. A value past the unit carries over, so
    // setMinutes(90) on a zero Duration reads back as 1 hour and 30 minutes.
    SECS(self) += (n - Parts(SECS(self)).*F) * unit;
    return self;
}

IoObject *duration_asNumber(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), SECS(self)); }

IoObject *duration_fromNumber(IoObject *self, IoObject *locals, IoObject *m) {
    SECS(self) = argNum(vmOf(self), m, locals, 0);
    return self;
}

IoObject *duration_addInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    SECS(self) += SECS(durationArg(vmOf(self), m, locals, 0, "+="));
    return self;
}
IoObject *duration_subInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    SECS(self) -= SECS(durationArg(vmOf(self), m, locals, 0, "-="));
    return self;
}
IoObject *duration_add(IoObject *self, IoObject *locals, IoObject *m) {
    // The argument is evaluated first, as it may run code that changes the receiver; SECS(self) is
    // read after that.
    double d = SECS(durationArg(vmOf(self), m, locals, 0, "+="));
    return newDuration(vmOf(self), SECS(self) + d);
}
IoObject *duration_sub(IoObject *self, IoObject *locals, IoObject *m) {
    double d = SECS(durationArg(vmOf(self), m, locals, 0, "-="));
    return newDuration(vmOf(self), SECS(self) - d);
}

std::string printfNumber(const char *fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

IoObject *duration_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *f = argAt(vm, m, locals, 0);
    if (f != nil(vm) && !isSeq(vm, f)) argTypeError(vm, m, 0, "Sequence", f);
    // nil selects the default, which shows 100000 seconds as 0 years 01 days 03:46:40.000000.
    std::string fmt = f == nil(vm) ? "%Y years %d days %H:%M:%S" : std::string(sv(f));
    Parts p(SECS(self));
    std::string out;
    for (size_t i = 0; i < fmt.size(); i++) {
        // c is 0 for an ordinary character and for a % at the very end. The default case copies
        // one character and its continue skips the extra i++ below, so an unknown %x comes out
        // unchanged.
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

// NaN is neither smaller nor greater, so it gives 0 like an equal value.
int orderOf(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// compare and == by value against the same kind, by identity otherwise.
template <bool (*Same)(IoObject *), double (*Value)(IoObject *)>
IoObject *valueCompare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (Same(o)) return num(vm, orderOf(Value(self), Value(o)));
    // Objects of different kinds are ordered by address, which is consistent while both live but
    // has no further meaning.
    return num(vm, self < o ? -1 : self > o ? 1 : 0);
}
template <bool (*Same)(IoObject *), double (*Value)(IoObject *), bool Eq>
IoObject *valueEquals(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    bool same = Same(o) ? Value(self) == Value(o) : self == o;
    return boolean(vm, same == Eq);
}

double durationValue(IoObject *o) { return SECS(o); }

bool isDateObject(IoObject *o) { return isDate(vmOf(o), o); }
double dateValue(IoObject *o) { return DD(o)->t(); }

// ---- Date --------------------------------------------------------------------

IoObject *date_now(IoObject *self, IoObject *, IoObject *) {
    DD(self)->setT(nowSeconds());
    systemZone(DD(self));
    return self;
}
IoObject *date_asNumber(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), DD(self)->t()); }
IoObject *date_fromNumber(IoObject *self, IoObject *locals, IoObject *m) {
    setMoment(self, m, argNum(vmOf(self), m, locals, 0));
    return self;
}
IoObject *date_copy(IoObject *self, IoObject *locals, IoObject *m) {
    *DD(self) = *DD(dateArg(vmOf(self), m, locals, 0));
    return self;
}
// The answer is positive when the receiver is later than the argument; secondsSinceNow turns this
// round and is positive for a Date in the past.
IoObject *date_secondsSince(IoObject *self, IoObject *locals, IoObject *m) {
    double other = DD(dateArg(vmOf(self), m, locals, 0))->t();
    return num(vmOf(self), DD(self)->t() - other);
}
IoObject *date_secondsSinceNow(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), nowSeconds() - DD(self)->t()); }
IoObject *date_isPast(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), DD(self)->t() < nowSeconds()); }

std::string strftimeText(const std::string &fmt, const std::tm &tm) {
    // An empty format would give length 0, which the loop below takes for a buffer that is too
    // small.
    if (fmt.empty()) return "";
    for (size_t size = 256;; size *= 4) {
        std::string buf(size, '\0');
        size_t n = std::strftime(buf.data(), size, fmt.c_str(), &tm);
        // strftime returns 0 both when the buffer is too small and when the text is really empty,
        // as %Z can be. The size limit ends the retries: for a two-character format it is 4224, so
        // 256, 1024, 4096 and 16384 are tried before an empty text is returned.
        if (n > 0 || size > fmt.size() * 64 + 4096) return buf.substr(0, n);
    }
}

IoObject *date_asString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *f = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    // The format is asked for by a message, so a format slot set on one Date takes precedence over
    // the one initDate puts on the prototype.
    if (f == nil(vm)) f = send(vm, self, symbol(vm, "format"));
    if (!isSeq(vm, f)) argTypeError(vm, m, 0, "Sequence", f);
    return symbol(vm, strftimeText(std::string(sv(f)), localOf(self, m)));
}

// The process's current UTC offset as +hh<sep>mm.
std::string offsetText(const char *sep) {
    long off = localAt(nowSeconds()).tm_gmtoff;
    char buf[64];
    // The sign is taken from off and the digits from its absolute value: -12600 with a colon gives
    // -03:30. Dividing the negative value would put a minus into both fields.
    std::snprintf(buf, sizeof buf, "%c%02ld%s%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600, sep, std::labs(off) / 60 % 60);
    return buf;
}

IoObject *date_asAtomDate(IoObject *self, IoObject *, IoObject *m) {
    return symbol(vmOf(self), strftimeText("%Y-%m-%dT%H:%M:%S", localOf(self, m)) + offsetText(":"));
}

IoObject *date_gmtOffset(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), offsetText("")); }
IoObject *date_gmtOffsetSeconds(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(localAt(nowSeconds()).tm_gmtoff)); }
IoObject *date_zone(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), strftimeText("%Z", localAt(nowSeconds()))); }

IoObject *date_asNumberString(IoObject *self, IoObject *, IoObject *) {
    std::string s = formatNumber(DD(self)->t());
    if (s.size() < 27) s.append(27 - s.size(), '0');
    return symbol(vmOf(self), s);
}
IoObject *date_timeStampString(IoObject *self, IoObject *, IoObject *) {
    std::string s = formatNumber(nowSeconds());
    if (s.size() < 27) s.append(27 - s.size(), '0');
    return symbol(vmOf(self), s);
}

template <int std::tm::*F, int Offset>
IoObject *date_field(IoObject *self, IoObject *, IoObject *m) {
    // struct tm counts months from 0 and years from 1900; Offset turns them into the usual
    // numbers, so tm_year 124 reads as 2024. date_setField subtracts the same Offset.
    return num(vmOf(self), localOf(self, m).*F + Offset);
}
IoObject *date_second(IoObject *self, IoObject *, IoObject *m) {
    double t = DD(self)->t();
    // The fraction is measured from floor, as in localAt: in UTC, a moment of -0.25 has second 59
    // and fraction 0.75, so the answer is 59.75.
    return num(vmOf(self), localOf(self, m).tm_sec + (t - std::floor(t)));
}

// Sets the receiver to the local time tm, keeping the fraction of a second.
void setLocal(IoObject *self, IoObject *m, std::tm tm, bool keepFraction = true) {
    double t = DD(self)->t();
    double frac = keepFraction ? t - std::floor(t) : 0;
    // -1 makes mktime work out for itself whether DST applies. The flag from the old moment could
    // be wrong after a change of month and move the time by an hour.
    tm.tm_isdst = -1;
    // mktime also brings fields beyond their range into order: setMonth(2) on 31 January 2023
    // gives 3 March.
    setMoment(self, m, double(std::mktime(&tm)) + frac);
}

void checkRange(Vm *vm, IoObject *m, const char *what, double v, int lo, int hi) {
    // Written as a negated test so that NaN, which fails both comparisons, raises as well.
    if (!(v >= lo && v <= hi)) raiseAssertion(vm, m, "%s must be within range %d-%d", what, lo, hi);
}

template <int std::tm::*F, int Offset, int Lo, int Hi>
IoObject *date_setField(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = std::trunc(argNum(vm, m, locals, 0));
    static const char *names[] = {"second", "minute", "hour", "month", "year"};
    const char *what = F == &std::tm::tm_sec ? names[0] : F == &std::tm::tm_min ? names[1] : F == &std::tm::tm_hour ? names[2]
                     : F == &std::tm::tm_mon ? names[3] : names[4];
    // Lo above Hi marks a field without fixed limits; setYear is registered with 1 and 0 for this.
    // The year only has to be finite and below 1e8 in size, which keeps the conversion to int
    // below in range.
    if (Lo <= Hi) checkRange(vm, m, what, n, Lo, Hi);
    else if (!std::isfinite(n)) raiseAssertion(vm, m, "year must be a finite number");
    else if (!(std::fabs(n) < 1e8)) raiseAssertion(vm, m, "year out of range");
    std::tm tm = localOf(self, m);
    tm.*F = int(n) - Offset;
    // Setting the second drops the fraction, while the other fields keep it: at 12:00:07.5,
    // setSecond(3) gives 12:00:03 and setMinute(1) gives 12:01:07.5.
    setLocal(self, m, tm, F != &std::tm::tm_sec);
    return self;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

IoObject *date_setDay(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = std::trunc(argNum(vm, m, locals, 0));
    std::tm tm = localOf(self, m);
    int hi = tm.tm_mon == 1 ? (isLeap(tm.tm_year + 1900) ? 29 : 28) : tm.tm_mon == 10 ? 30 : 31;
    checkRange(vm, m, "day", n, 1, hi);
    tm.tm_mday = int(n);
    setLocal(self, m, tm);
    return self;
}

IoObject *date_setGmtOffset(IoObject *self, IoObject *locals, IoObject *m) {
    double west = argNum(vmOf(self), m, locals, 0);
    if (!(std::fabs(west) < 1e6)) raiseAssertion(vmOf(self), m, "zone offset out of range");
    // Only the remembered zone changes and the moment stays; date_convertToZone is the one that
    // moves it.
    DD(self)->minutesWest = int(west);
    return self;
}
IoObject *date_setToUTC(IoObject *self, IoObject *, IoObject *) {
    DD(self)->minutesWest = 0;
    DD(self)->dst = false;
    return self;
}

// Minutes west of UTC in effect for a zone, DST counting as one hour east.
double effectiveWest(int west, bool dst) { return double(west) - (dst ? 60 : 0); }

void shiftZone(IoObject *self, int west, bool dst) {
    DateData *d = DD(self);
    // The stored moment itself moves by the difference of the zones, so asNumber changes too.
    // Going from 300 minutes west without DST to UTC adds 300 * 60 = 18000 seconds.
    d->sec += int64_t(effectiveWest(d->minutesWest, d->dst) - effectiveWest(west, dst)) * 60;
    d->minutesWest = west;
    d->dst = dst;
}

IoObject *date_convertToZone(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double west = argNum(vm, m, locals, 0);
    bool dst = truthy(vm, argAt(vm, m, locals, 1));
    if (!(std::fabs(west) < 1e6)) raiseAssertion(vm, m, "zone offset out of range");
    shiftZone(self, int(west), dst);
    return self;
}
IoObject *date_convertToUTC(IoObject *self, IoObject *, IoObject *) {
    shiftZone(self, 0, false);
    return self;
}
IoObject *date_convertToLocal(IoObject *self, IoObject *, IoObject *) {
    DateData sys;
    systemZone(&sys);
    shiftZone(self, sys.minutesWest, sys.dst);
    return self;
}

// Reports the remembered flag; isDaylightSavingsTime asks the process's zone rules about the
// Date's moment instead.
IoObject *date_isDST(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), DD(self)->dst); }
IoObject *date_isDaylightSavingsTime(IoObject *self, IoObject *, IoObject *m) {
    return boolean(vmOf(self), localOf(self, m).tm_isdst > 0);
}
IoObject *date_isToday(IoObject *self, IoObject *, IoObject *m) {
    std::tm a = localOf(self, m), b = localAt(nowSeconds());
    return boolean(vmOf(self), a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday);
}
IoObject *date_isValidTime(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double h = argNum(vm, m, locals, 0), mi = argNum(vm, m, locals, 1), s = argNum(vm, m, locals, 2);
    // Negative values count back from the end of the unit, but only once: hour -1 is 23 and valid,
    // while -25 becomes -1 and fails.
    if (h < 0) h += 24;
    if (mi < 0) mi += 60;
    if (s < 0) s += 60;
    return boolean(vm, h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60);
}

IoObject *date_today(IoObject *self, IoObject *l, IoObject *m) {
    // date_now comes first, as it also refreshes the zone; the time of day is then cleared and
    // setLocal drops the fraction, which leaves local midnight.
    date_now(self, l, m);
    std::tm tm = localOf(self, m);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    setLocal(self, m, tm, false);
    return self;
}

IoObject *date_fromString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    requireArgs(vm, m, 2);
    std::string text(sv(argSeq(vm, m, locals, 0)));
    std::string fmt(sv(argSeq(vm, m, locals, 1)));
    std::tm tm{};
    // A format without a day leaves this field alone, and day 0 would mean the last day of the
    // month before.
    tm.tm_mday = 1;
    const char *end = ::strptime(text.c_str(), fmt.c_str(), &tm);
    // strptime returns null on a mismatch, otherwise the place where it stopped. Text left over
    // there is an error too: 2024-05-01x does not match %Y-%m-%d.
    if (!end || *end) raise(vm, m, "text '%s' does not match date format '%s'", text.c_str(), fmt.c_str());
    setLocal(self, m, tm, false);
    return self;
}

IoObject *date_asSerialization(IoObject *self, IoObject *, IoObject *m) {
    DateData *d = DD(self);
    // The seconds are stored in 32 bits, so a larger moment raises instead of losing its upper
    // bits.
    if (!(std::llabs(d->sec) <= INT32_MAX)) raiseAssertion(vmOf(self), m, "date out of range");
    int32_t items[4] = {int32_t(d->sec), d->usec, d->minutesWest, d->dst ? 1 : 0};
    IoObject *s = newSeq(vmOf(self), std::string_view(reinterpret_cast<const char *>(items), sizeof items));
    UA(s)->itemType = CTYPE_int32_t;
    UA(s)->encoding = CENCODING_NUMBER;
    return s;
}

IoObject *date_fromSerialization(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *s = argAt(vm, m, locals, 0);
    if (!isSeq(vm, s) || UA(s)->itemType != CTYPE_int32_t || UA(s)->size != 4 * sizeof(int32_t))
        raise(vm, m, "Expected a serialization sequence comprising 4 int32 items.");
    int32_t items[4];
    std::memcpy(items, UA(s)->bytes, sizeof items);
    DateData *d = DD(self);
    // Surplus microseconds are carried into the seconds, so usec stays below 1e6 in size: 5 and
    // 2500000 become sec 7 and usec 500000.
    d->sec = items[0] + int64_t(items[1]) / 1000000;
    d->usec = items[1] % 1000000;
    d->minutesWest = items[2];
    d->dst = items[3] != 0;
    return self;
}

IoObject *date_add(IoObject *self, IoObject *locals, IoObject *m) {
    double secs = SECS(durationArg(vmOf(self), m, locals, 0));
    return cloneDate(self, m, DD(self)->t() + secs);
}
IoObject *date_addInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    setMoment(self, m, DD(self)->t() + SECS(durationArg(vmOf(self), m, locals, 0)));
    return self;
}
IoObject *date_subInPlace(IoObject *self, IoObject *locals, IoObject *m) {
    setMoment(self, m, DD(self)->t() - SECS(durationArg(vmOf(self), m, locals, 0)));
    return self;
}
IoObject *date_sub(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    if (isDate(vm, o)) return newDuration(vm, DD(self)->t() - DD(o)->t());
    if (isDuration(o)) return cloneDate(self, m, DD(self)->t() - SECS(o));
    raise(vm, m, "argument 0 to method '-' must be a Date or Duration");
}

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }
IoObject *date_clock(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), cpuSeconds()); }

template <double (*Clock)()>
IoObject *date_timeToRun(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    requireArgs(vm, m, 1);
    double start = Clock();
    // Evaluating the argument is the work being timed; its value is dropped. The template's clock
    // decides between wall time and the CPU time of the process.
    argAt(vm, m, locals, 0);
    return num(vm, Clock() - start);
}

}  // namespace

IoObject *newDateAt(Vm *vm, double seconds) {
    IoObject *d = cloneObject(vm->dateProto);
    // Unlike setMoment this does not raise: a value out of range, NaN included, gives the start of
    // 1970.
    DD(d)->setT(inDateRange(seconds) ? seconds : 0);
    return d;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::date>;

void initDate(Vm *vm) {
    vm->tags.date = newTag(vm, "Date", cloneWithData<DateData>, freeData<DateData>, nullptr);
    IoObject *dp = newProto(vm, vm->tags.date, new DateData{});
    // date_now uses only its receiver, so null can be passed for the rest. The prototype starts
    // with the current moment and zone, not with zeros.
    date_now(dp, nullptr, nullptr);
    vm->dateProto = dp;
    slotSet(dp, symbol(vm, "format"), symbol(vm, "%Y-%m-%d %H:%M:%S %Z"));
    // Entries without T do not read the receiver's DateData, so they need no tag check. A new
    // method that does read it must be wrapped.
    addMethods(dp, {
        {"!=", T<valueEquals<isDateObject, dateValue, false>>},
        {"+", T<date_add>},
        {"+=", T<date_addInPlace>},
        {"-", T<date_sub>},
        {"-=", T<date_subInPlace>},
        {"==", T<valueEquals<isDateObject, dateValue, true>>},
        {"asAtomDate", T<date_asAtomDate>},
        {"asNumber", T<date_asNumber>},
        {"asNumberString", T<date_asNumberString>},
        {"asSerialization", T<date_asSerialization>},
        {"asString", T<date_asString>},
        {"clock", T<date_clock>},
        {"compare", T<valueCompare<isDateObject, dateValue>>},
        {"convertToLocal", T<date_convertToLocal>},
        {"convertToUTC", T<date_convertToUTC>},
        {"convertToZone", T<date_convertToZone>},
        {"copy", T<date_copy>},
        {"cpuSecondsToRun", date_timeToRun<cpuSeconds>},
        {"day", T<date_field<&std::tm::tm_mday, 0>>},
        {"fromNumber", T<date_fromNumber>},
        {"fromSerialization", T<date_fromSerialization>},
        {"fromString", T<date_fromString>},
        {"gmtOffset", date_gmtOffset},
        {"gmtOffsetSeconds", date_gmtOffsetSeconds},
        {"hour", T<date_field<&std::tm::tm_hour, 0>>},
        {"isDST", T<date_isDST>},
        {"isDaylightSavingsTime", T<date_isDaylightSavingsTime>},
        {"isPast", T<date_isPast>},
        {"isToday", T<date_isToday>},
        {"isValidTime", date_isValidTime},
        {"minute", T<date_field<&std::tm::tm_min, 0>>},
        {"month", T<date_field<&std::tm::tm_mon, 1>>},
        {"now", T<date_now>},
        {"second", T<date_second>},
        {"secondsSince", T<date_secondsSince>},
        {"secondsSinceNow", T<date_secondsSinceNow>},
        {"secondsToRun", date_timeToRun<nowSeconds>},
        {"setDay", T<date_setDay>},
        {"setGmtOffset", T<date_setGmtOffset>},
        {"setHour", T<date_setField<&std::tm::tm_hour, 0, 0, 23>>},
        {"setMinute", T<date_setField<&std::tm::tm_min, 0, 0, 59>>},
        {"setMonth", T<date_setField<&std::tm::tm_mon, 1, 1, 12>>},
        {"setSecond", T<date_setField<&std::tm::tm_sec, 0, 0, 59>>},
        {"setToUTC", T<date_setToUTC>},
        {"setYear", T<date_setField<&std::tm::tm_year, 1900, 1, 0>>},
        {"timeStampString", date_timeStampString},
        {"today", T<date_today>},
        {"year", T<date_field<&std::tm::tm_year, 1900>>},
        {"zone", date_zone},
    });
    slotSet(vm->core, symbol(vm, "Date"), dp);

    // durationClone is what isDuration and newDuration recognise, so a Duration tag must be made
    // with it.
    IoTag *dt = newTag(vm, "Duration", durationClone, nullptr, nullptr);
    IoObject *du = newProto(vm, dt);
    SECS(du) = 0;
    addMethodsOfKind(du, {
        {"!=", valueEquals<isDuration, durationValue, false>},
        {"+", duration_add},
        {"+=", duration_addInPlace},
        {"-", duration_sub},
        {"-=", duration_subInPlace},
        {"==", valueEquals<isDuration, durationValue, true>},
        {"asNumber", duration_asNumber},
        {"asString", duration_asString},
        {"compare", valueCompare<isDuration, durationValue>},
        {"days", duration_part<&Parts::days, 86400>},
        {"fromNumber", duration_fromNumber},
        {"hours", duration_part<&Parts::hours, 3600>},
        {"minutes", duration_part<&Parts::minutes, 60>},
        {"seconds", duration_part<&Parts::seconds, 1>},
        {"setDays", duration_setPart<&Parts::days, 86400>},
        {"setHours", duration_setPart<&Parts::hours, 3600>},
        {"setMinutes", duration_setPart<&Parts::minutes, 60>},
        {"setSeconds", duration_setPart<&Parts::seconds, 1>},
        {"setYears", duration_setPart<&Parts::years, 0>},
        {"totalSeconds", duration_asNumber},
        {"years", duration_part<&Parts::years, 0>},
    });
    slotSet(vm->core, symbol(vm, "Duration"), du);
}

}  // namespace iovm
