/*
 * Checks the parts of TraceLog that need no configuration file on disk: the layout of an entry,
 * the time stamp, the reading of a level from configuration text, and the path built for the
 * configuration file. Inputs are passed in directly and results compared with tables, so the cases
 * do not depend on the level this process runs at.
 */
#include <gtest/gtest.h>

#include <regex>

#include "time_stamped_text.h"
#include "tracelog/trace_log.h"

namespace vkt {
namespace {

using test::kTimeStampPattern;

TEST(TraceLog, EntryIsLevelTimeStampTextAndALineEnd) {
  struct Case { TraceLevel level; const char* text; const char* pattern; };
  // %T stands for the time stamp and is filled in below. The first case shows that an entry gets
  // its own line end even when the text already has one; the second that percent signs in the text
  // stay as they are.
  const Case kCases[] = {
      {TraceLevel::Error, "bad file\n", "Error: %T: bad file\n\n"},
      {TraceLevel::Info, "50% done %s %n", "Info: %T: 50% done %s %n\n"},
      {TraceLevel::Verbose, "", "Verbose: %T: \n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string pattern = std::regex_replace(c.pattern, std::regex("%T"), kTimeStampPattern);
    EXPECT_TRUE(std::regex_match(TraceLog::formatEntry(c.level, c.text), std::regex(pattern)))
        << TraceLog::formatEntry(c.level, c.text);
  }
}

TEST(TraceLog, TimeStampIsDayOfYearAndTimeOfDay) {
  const std::string stamp = TraceLog::timeStamp();
  EXPECT_TRUE(std::regex_match(stamp, std::regex(kTimeStampPattern))) << stamp;
  // The stamp starts with a three-digit day of the year, counted from 1; 366 occurs in leap years.
  const int day = std::stoi(stamp.substr(0, 3));
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 366);
}

TEST(TraceLog, ConfigurationTokens) {
  struct Case { const char* text; TraceLevel level; };
  // The text is split at white space, and the token after the key LogLevel is its value. An
  // unknown value leaves the level as it was, so Verbose followed by Loud stays Verbose. In
  // "LogLevel LogLevel Error" the second word is used up as an unknown value, which leaves Error
  // without a key.
  const Case kCases[] = {
      {"", TraceLevel::Info},
      {"LogLevel Verbose", TraceLevel::Verbose},
      {"LogLevel Error", TraceLevel::Error},
      {"LogLevel Info", TraceLevel::Info},
      {"[Trace]\r\n; the level\r\n  LogLevel\t\tVerbose\r\nOther 1\r\n", TraceLevel::Verbose},
      {"LogLevel\n\nError", TraceLevel::Error},
      {"LogLevel=Verbose", TraceLevel::Info},     // one token
      {"LogLevel = Verbose", TraceLevel::Info},   // the equals sign is the value
      {"loglevel Verbose", TraceLevel::Info},     // letter case counts
      {"LogLevel verbose", TraceLevel::Info},
      {"LogLevel Verbose\nLogLevel Info", TraceLevel::Info},  // the later pair wins
      {"LogLevel Verbose\nLogLevel Loud", TraceLevel::Verbose},
      {"LogLevel Verbose\nLogLevel", TraceLevel::Verbose},   // ends right after the key
      {"LogLevel LogLevel Error", TraceLevel::Info},         // a value is never a key
      {"XLogLevel Error", TraceLevel::Info},
      {"Verbose LogLevel Error Verbose", TraceLevel::Error},
      {"\xEF\xBB\xBFLogLevel Verbose", TraceLevel::Verbose},  // a UTF-8 byte-order mark is no text
      {"\xEF\xBB\xBF\xEF\xBB\xBFLogLevel Verbose", TraceLevel::Info},  // only one, at the start
      {"LogLevel \xEF\xBB\xBFVerbose", TraceLevel::Info},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Info is the starting level, so a case that expects Info may mean either that Info was read
    // or that nothing usable was found.
    EXPECT_EQ(TraceLog::levelFromConfiguration(c.text, TraceLevel::Info), c.level);
  }
  // A file without a usable pair keeps whatever level it started from.
  EXPECT_EQ(TraceLog::levelFromConfiguration("LogLevel", TraceLevel::Error), TraceLevel::Error);
}

TEST(TraceLog, ConfigurationPathPutsASeparatorOnlyWhereNeeded) {
  namespace fs = std::filesystem;
  // The preferred separator is a wide character on Windows, hence the cast.
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  struct Case { std::string folder; std::string path; };
  // An empty folder must give the bare file name: a separator in front would point to the root. A
  // forward slash at the end counts as a separator on Windows too, so "tools/" gets no second one.
  const Case kCases[] = {
      {"", "VKT-SDK-config.ini"},  // the current directory
      {"tools/", "tools/VKT-SDK-config.ini"},
      {"tools", "tools" + separator + "VKT-SDK-config.ini"},
      {"/opt/vkt/", "/opt/vkt/VKT-SDK-config.ini"},
      {"tools" + separator, "tools" + separator + "VKT-SDK-config.ini"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(TraceLog::configurationPath(fs::path(c.folder)).string(), c.path);
  }
}

}  // namespace
}  // namespace vkt
