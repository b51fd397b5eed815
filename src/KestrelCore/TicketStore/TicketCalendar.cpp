/*
 * Answers calendar questions in a fixed zone, locale and first weekday through ICU. make builds
 * one prototype calendar. Each query clones it, sets the instant, and reads or changes fields on
 * the clone, so queries share no changing calendar state. format keeps one formatter per skeleton,
 * made from a lazily created pattern generator. All of that cache is guarded by one mutex.
 */
#include "KestrelCore/TicketStore/TicketCalendar.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace Kestrel {

// Held as a shared const object, so copies of TicketCalendar share it. The cache members are
// mutable so that the const format can fill them.
struct TicketCalendar::Impl {
  std::unique_ptr<icu::Calendar> prototype;
  icu::Locale locale;
  // Formatters are costly to make and not safe to share unlocked; one per
  // skeleton serves every call.
  mutable std::mutex formatLock;
  mutable std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> formats;
  mutable std::unique_ptr<icu::DateTimePatternGenerator> generator;

  // ICU takes milliseconds: 1,500,000 µs becomes 1500.0 ms.
  std::unique_ptr<icu::Calendar> calendarAt(Date date) const {
    std::unique_ptr<icu::Calendar> calendar(prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(static_cast<UDate>(date.microsecondsSince1970) / 1000.0, status);
    return calendar;
  }
};

namespace {

// Failure or a non-finite time sets ok to false and returns an empty Date; each caller picks its
// own fallback.
Date calendarDate(const icu::Calendar& calendar, bool& ok) {
  UErrorCode status = U_ZERO_ERROR;
  const UDate ms = calendar.getTime(status);
  ok = U_SUCCESS(status) && std::isfinite(ms);
  return ok ? Date::fromSecondsSince1970(ms / 1000.0) : Date{};
}

void clearTimeOfDay(icu::Calendar& calendar) {
  calendar.set(UCAL_HOUR_OF_DAY, 0);
  calendar.set(UCAL_MINUTE, 0);
  calendar.set(UCAL_SECOND, 0);
  calendar.set(UCAL_MILLISECOND, 0);
}

}  // namespace

TicketCalendar TicketCalendar::make(std::string_view timeZone, std::optional<std::string> locale,
                                    std::optional<int> firstWeekday) {
  auto impl = std::make_shared<Impl>();
  // Without a locale the process default is taken.
  impl->locale = locale ? icu::Locale::createCanonical(locale->c_str()) : icu::Locale::getDefault();
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(timeZone.data(),
                                                                                  static_cast<int32_t>(timeZone.size())))));
  UErrorCode status = U_ZERO_ERROR;
  // createInstance takes ownership of the zone, hence release.
  impl->prototype.reset(icu::Calendar::createInstance(zone.release(), impl->locale, status));
  if (U_FAILURE(status) || !impl->prototype) throw std::runtime_error("ICU could not make a calendar");
  // Values outside 1 to 7 are ignored and the locale's first weekday stays.
  if (firstWeekday && *firstWeekday >= 1 && *firstWeekday <= 7) {
    impl->prototype->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*firstWeekday));
  }
  return TicketCalendar(std::move(impl));
}

Date TicketCalendar::startOfDay(Date date) const {
  auto calendar = impl_->calendarAt(date);
  clearTimeOfDay(*calendar);
  bool ok = false;
  const Date start = calendarDate(*calendar, ok);
  // If the calendar cannot give the start, the input instant is returned unchanged.
  return ok ? start : date;
}

std::optional<Date> TicketCalendar::addingDays(Date date, int days) const {
  auto calendar = impl_->calendarAt(date);
  UErrorCode status = U_ZERO_ERROR;
  // Adding to UCAL_DATE keeps the wall-clock time, so one day across a clock change moves 23 or 25
  // hours.
  calendar->add(UCAL_DATE, days, status);
  if (U_FAILURE(status)) return std::nullopt;
  bool ok = false;
  const Date moved = calendarDate(*calendar, ok);
  if (!ok) return std::nullopt;
  return moved;
}

bool TicketCalendar::sameDay(Date a, Date b) const { return startOfDay(a) == startOfDay(b); }

bool TicketCalendar::sameYear(Date a, Date b) const {
  UErrorCode status = U_ZERO_ERROR;
  const auto first = impl_->calendarAt(a);
  const auto second = impl_->calendarAt(b);
  // Errors gather in one status across the four gets and are tested at the end. Comparing eras
  // keeps equal year numbers in different eras apart.
  return first->get(UCAL_ERA, status) == second->get(UCAL_ERA, status) &&
         first->get(UCAL_YEAR, status) == second->get(UCAL_YEAR, status) && U_SUCCESS(status);
}

std::optional<std::pair<Date, Date>> TicketCalendar::week(Date date) const {
  auto calendar = impl_->calendarAt(date);
  clearTimeOfDay(*calendar);
  UErrorCode status = U_ZERO_ERROR;
  const int weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
  // Days back to the week's first day. With Wednesday (4) and a Monday start (2): (4 − 2 + 7) % 7
  // = 2. With Sunday (1) and a Monday start: 6.
  const int back = (weekday - static_cast<int>(calendar->getFirstDayOfWeek()) + 7) % 7;
  calendar->add(UCAL_DATE, -back, status);
  clearTimeOfDay(*calendar);
  if (U_FAILURE(status)) return std::nullopt;
  bool ok = false;
  const Date start = calendarDate(*calendar, ok);
  if (!ok) return std::nullopt;
  // Seven calendar days after the start is the first instant of the next week, even across a clock
  // change.
  calendar->add(UCAL_DATE, 7, status);
  clearTimeOfDay(*calendar);
  if (U_FAILURE(status)) return std::nullopt;
  const Date end = calendarDate(*calendar, ok);
  if (!ok) return std::nullopt;
  return std::pair{start, end};
}

std::string TicketCalendar::format(Date date, std::string_view skeleton) const {
  // The lock covers both the lookup and the formatting, because a cached formatter is shared by
  // every caller.
  std::lock_guard guard(impl_->formatLock);
  auto found = impl_->formats.find(skeleton);
  if (found == impl_->formats.end()) {
    UErrorCode status = U_ZERO_ERROR;
    if (!impl_->generator) {
      // The generator is made once, on the first skeleton that is not cached.
      impl_->generator.reset(icu::DateTimePatternGenerator::createInstance(impl_->locale, status));
      if (U_FAILURE(status)) throw std::runtime_error("ICU could not make a date pattern generator");
    }
    const icu::UnicodeString pattern = impl_->generator->getBestPattern(
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))), status);
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, impl_->locale, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not make a date format");
    // The formatter gets its own clone of the prototype, so the output uses the host's zone and
    // first weekday.
    formatter->adoptCalendar(impl_->prototype->clone());
    found = impl_->formats.emplace(std::string(skeleton), std::move(formatter)).first;
  }
  icu::UnicodeString text;
  found->second->format(static_cast<UDate>(date.microsecondsSince1970) / 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace Kestrel
