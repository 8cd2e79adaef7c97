/*
 * Drives vkt-run from outside, as a user on Linux would, and compares exit codes, console text and
 * report files with exact expectations. Small shell scripts play the test where its output
 * matters; a probe program with a list of calls plays it where the driver library or its catalog
 * matters. The tool runs in dir(), so reports given by relative name are read back through file().
 * Replay cases depend on order: a live run has to write the transcript before the replay can be
 * compared with it. The cases need /bin/sh, /proc, script and python3 on the machine.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tool_runner.h"
#include "vkt_run_test_fixture.h"

namespace vkt::test {
namespace {

using Json = nlohmann::json;

// The precedence table: the first row that applies decides.
TEST_F(VktRunTest, ExitCodeIsTheTestsOrOneOfItsOwn) {
  // The command may start with vkt-run options, since the whole list goes behind the tool's name.
  // A null verdict marks a usage error, which is checked by its exit code alone.
  struct Case { const char* what; std::vector<std::string> command; int exitCode; const char* verdict; };
  // A death by signal gives 128 plus its number, as in a shell: 9 gives 137 and 11 gives 139. The
  // timeout row must give 124 and not 143 (128 + 15), although a signal ended that test as well.
  // The LogMessage rows show the order of the last checks: the same message gives 0 by default,
  // 123 with --fail-on-error, and 122 once EndOfTest is missing too.
  const Case kCases[] = {
      {"the test's own code", {"/bin/sh", "-c", "echo EndOfTest; exit 3"}, 3, "failed"},
      {"a pass", {"/bin/sh", "-c", "echo EndOfTest"}, 0, "passed"},
      {"no EndOfTest", {"/bin/sh", "-c", "exit 0"}, 122, "protocol error"},
      {"exit code 0 after TestFailed", {"/bin/sh", "-c", "echo 'TestFailed 1 \"x\"'; echo EndOfTest"}, 122, "protocol error"},
      {"TestFailed and a failing code", {"/bin/sh", "-c", "echo 'TestFailed 1 \"x\"'; echo EndOfTest; exit 1"}, 1, "failed"},
      {"the test's code wins over a protocol error", {"/bin/sh", "-c", "echo stray; echo EndOfTest; exit 1"}, 1, "failed"},
      {"ended by a signal", {"/bin/sh", "-c", "kill -9 $$"}, 137, "crashed"},
      {"a crash wins over its code", {"/bin/sh", "-c", "echo EndOfTest; kill -SEGV $$"}, 139, "crashed"},
      {"LogError and exit 0", {"/bin/sh", "-c", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'; echo EndOfTest"}, 0, "passed"},
      {"LogError and exit 0, --fail-on-error",
       {"--fail-on-error", "/bin/sh", "-c", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'; echo EndOfTest"}, 123,
       "error reported"},
      {"--fail-on-error and a protocol error",
       {"--fail-on-error", "/bin/sh", "-c", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'"}, 122, "protocol error"},
      {"cannot start", {"./no-such-test"}, 125, "could not start"},
      {"timeout wins over the signal that ended it", {"--timeout", "0.2", "/bin/sh", "-c", "sleep 5"}, 124, "timed out"},
      {"bad vkt-run option", {"--no-such-option", "/bin/true"}, 120, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto run = runTool(VKT_RUN, c.command, dir());
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.verdict) {
      EXPECT_NE(run.out.find(std::string("verdict:         ") + c.verdict + "\n"), std::string::npos) << run.out;
    }
  }
}

TEST_F(VktRunTest, ProtocolErrorsAreListedWithTheirLineNumbers) {
  const auto run = runScript({}, "printf 'UpdatePercentage 5\\nhello\\n\\nEndOfTest\\nUpdatePercentage 6\\nEndOfTest'");
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: /bin/sh -c printf 'UpdatePercentage 5\\nhello\\n\\nEndOfTest\\nUpdatePercentage 6\\nEndOfTest'",
                                         "progress:        2 update(s), last 6%",
                                         "TestFailed:      none",
                                         "EndOfTest:       line 4",
                                         "exit code:       0",
                                         "run time:        <t>",
                                         "protocol errors: 5",
                                         "  line 2: not a protocol line: \"hello\"",
                                         "  line 3: empty line: \"\"",
                                         "  line 5: output after EndOfTest (line 4): \"UpdatePercentage 6\"",
                                         "  line 6: output after EndOfTest (line 4): \"EndOfTest\"",
                                         "  line 6: output ends inside line 6 (no line end)",
                                         "verdict:         protocol error",
                                     }));
  EXPECT_EQ(run.exitCode, 122);
}

// The control byte, the CR LF and the missing final line end are the bytes a line-based or
// escaping copy would alter. The standard output of the test is treated differently: it is parsed,
// not passed on.
TEST_F(VktRunTest, StandardErrorOfTheTestPassesThroughUnchanged) {
  const auto run = runScript({}, "printf 'warn\\001ing\\r\\n' >&2; echo EndOfTest; printf 'no line end' >&2");
  EXPECT_EQ(run.err, "warn\001ing\r\nno line end");
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(VktRunTest, TimeoutEndsTheTestAndNamesTheSignal) {
  // exec replaces the shell with sleep, so the process vkt-run started is itself the one that the
  // signal ends, and no child is left sleeping for 30 seconds.
  const auto run = runScript({"--timeout", "0.3"}, "echo 'UpdatePercentage 1'; exec sleep 30");
  // The missing EndOfTest is still listed as a protocol error, but the timeout decides the verdict
  // and the exit code.
  EXPECT_EQ(withoutRunTime(run.out), lines({
                                         "vkt-run: /bin/sh -c echo 'UpdatePercentage 1'; exec sleep 30",
                                         "progress:        1 update(s), last 1%",
                                         "TestFailed:      none",
                                         "EndOfTest:       not received",
                                         "ended by vkt-run: timeout: still running after 0.30 s",
                                         "exit code:       none, ended by signal 15 (SIGTERM)",
                                         "run time:        <t>",
                                         "protocol errors: 1",
                                         "  no EndOfTest line",
                                         "verdict:         timed out",
                                     }));
  EXPECT_EQ(run.exitCode, 124);
}

TEST_F(VktRunTest, StallEndsATestThatSendsNoLine) {
  // Two lines come at once and then silence, so the limit is reached by the wait after the last
  // line. Both updates must still be in the summary.
  const auto run = runScript({"--stall", "0.4", "--json", "run.jsonl"},
                             "echo 'UpdatePercentage 1'; echo 'UpdatePercentage 2'; exec sleep 30");
  EXPECT_NE(run.out.find("ended by vkt-run: stall: no line for 0.40 s\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("progress:        2 update(s), last 2%\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.exitCode, 124);
  // A stall and a timeout share exit code 124; endedBy in the last record is what tells them apart
  // for a program reading the report.
  const auto records = jsonLines(readFile(file("run.jsonl")));
  EXPECT_EQ(records.back()["endedBy"], "stall");
  EXPECT_EQ(records.back()["signal"], 15);
}

TEST_F(VktRunTest, TranscriptKeepsTheRawBytesForReplay) {
  // These are the bytes the script's printf produces. The CRs matter, because a transcript written
  // from parsed lines would lose them.
  const std::string bytes = "UpdatePercentage 40\r\nLogMessage 3 0 \"\" \"\" \"\"\r\nEndOfTest\r\n";
  const auto run = runScript({"--transcript", "out.raw"}, "printf 'UpdatePercentage 40\\r\\nLogMessage 3 0 \"\" \"\" \"\"\\r\\nEndOfTest\\r\\n'");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readFile(file("out.raw")), bytes);

  // The transcript equals the test's bytes exactly, so the command and exit code shown here cannot
  // come from out.raw itself; the replay needs the end record kept apart from it. The heading has
  // two lines, the replay's own command and the recorded one.
  const auto replay = runTool(VKT_RUN, {"--replay", "out.raw"}, dir());
  EXPECT_EQ(withoutRunTime(replay.out), lines({
                                            "vkt-run: --replay out.raw",
                                            "replay of:       /bin/sh -c printf 'UpdatePercentage 40\\r\\nLogMessage 3 0 "
                                            "\"\" \"\" \"\"\\r\\nEndOfTest\\r\\n'",
                                            "  line 2: result 0",
                                            "progress:        1 update(s), last 40%",
                                            "TestFailed:      none",
                                            "EndOfTest:       line 3",
                                            "exit code:       0",
                                            "run time:        <t>",
                                            "protocol errors: none",
                                            "verdict:         passed",
                                        }));
  EXPECT_EQ(replay.exitCode, 0);
}

TEST_F(VktRunTest, CheckArgsReportsACatalogThatDoesNotLoad) {
  // This test writes no catalog beside the probe, so loading fails. The message shows where it was
  // looked for: the program's path with .catalog.xml added.
  const auto run = runDriver({"--check-args"}, {"end\t0"});
  EXPECT_EQ(run.err, "vkt-run: catalog not loaded: Document " + probe() +
                         ".catalog.xml not parsed successfully: the file cannot be read: No such file or directory\n");
  EXPECT_EQ(run.exitCode, 0);  // without --strict the test still runs

  // With --strict the same failure stops the run with 121, and the refusal is recorded, so a
  // replay ends with the same check, verdict and code.
  const auto strict = runDriver({"--check-args", "--strict", "--transcript", "run.raw"}, {"end\t0"});
  EXPECT_EQ(strict.exitCode, 121);
  EXPECT_NE(strict.out.find("verdict:         refused\n"), std::string::npos) << strict.out;
  const auto replay = runTool(VKT_RUN, {"--replay", "run.raw"}, dir());
  EXPECT_EQ(replay.exitCode, 121);
  EXPECT_EQ(replay.out.substr(replay.out.find("argument check:")), strict.out.substr(strict.out.find("argument check:")));
}

// A pseudo-terminal from script(1): vkt-run's standard error is a terminal there.
TEST_F(VktRunTest, DrawsTheProgressBarOnATerminal) {
  // The probe is started through script here and not by runDriver, so the test itself writes the
  // list of calls and names it in the environment.
  folder_.writeFile("calls.txt", lines({"percent\t50", "string\tcopying a.txt", "percent\t100", "end\t0"}));
  const Environment environment = {{"VKT_DRIVER_CALLS", dir() + "/calls.txt"}, {"TERM", "xterm"}};
  // The command is one string that script hands to a shell, which splits it at blanks; the paths
  // in it must therefore hold none.
  auto underTerminal = [&](const std::string& options) {
    // Without colour: the verdict is the plain word whatever the terminal.
    const std::string command = std::string(VKT_RUN) + " --color never " + options + " " + probe() +
                                " -dev=d -quick=true -percent=1 -subtest=s";
    // -e passes on the command's exit code, -f flushes as it goes and -q drops script's own
    // messages. The typescript goes to /dev/null, because runTool already captures what the
    // terminal shows, standard output and standard error together.
    return runTool("/usr/bin/script", {"-qfec", command, "/dev/null"}, dir(), environment);
  };
  const auto run = underTerminal("");
  // The bar has 30 cells, so 50% fills 15. Carriage return and ESC[K go back to the line's start
  // and clear it, which lets a new bar replace the old one.
  EXPECT_NE(run.out.find("\r\033[K[###############---------------] 50%"), std::string::npos) << run.out;
  // The message stands on the line below the bar; ESC[1A then moves the cursor back up, ready for
  // the next redraw.
  EXPECT_NE(run.out.find("\r\033[Kcopying a.txt\r\033[1A"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[##############################] 100%"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("verdict:         passed"), std::string::npos) << run.out;

  // Colour is already off in the command, so any escape character left would have to come from
  // progress drawing.
  const auto plain = underTerminal("--progress never");
  EXPECT_EQ(plain.out.find('\033'), std::string::npos) << plain.out;
}

// The same verdict and exit code from the transcript and its end record as from the run.
TEST_F(VktRunTest, ReplayGivesTheVerdictAndExitCodeOfTheLiveRun) {
  struct Case { const char* what; const char* script; int exitCode; const char* verdict; };
  const Case kCases[] = {
      {"pass", "echo 'UpdatePercentage 100'; echo EndOfTest", 0, "passed"},
      {"LogError and exit 1", "echo 'LogMessage 7 256 \"bad\" \"\" \"\"'; echo EndOfTest; exit 1", 1, "failed"},
      {"SIGSEGV", "echo 'UpdatePercentage 5'; kill -SEGV $$", 139, "crashed"},
      {"no EndOfTest", "echo 'UpdatePercentage 5'", 122, "protocol error"},
      {"stray line and exit 1", "echo stray; echo EndOfTest; exit 1", 1, "failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The cases reuse the same file names, so the live run must come first in each pass; otherwise
    // the replay would read the transcript of the case before.
    const auto live = runScript({"--transcript", "run.raw", "--junit", "live.xml"}, c.script);
    const auto replay = runTool(VKT_RUN, {"--replay", "run.raw", "--junit", "replay.xml"}, dir());
    EXPECT_EQ(live.exitCode, c.exitCode);
    EXPECT_EQ(replay.exitCode, c.exitCode);
    const std::string verdict = std::string("verdict:         ") + c.verdict + "\n";
    EXPECT_NE(live.out.find(verdict), std::string::npos) << live.out;
    // A live run prints one heading line and a replay two, so the comparison below starts at the
    // first line end of the one and at the second of the other.
    EXPECT_NE(replay.out.find(verdict), std::string::npos) << replay.out;
    // Everything after the first line is the same, the run time included.
    EXPECT_EQ(live.out.substr(live.out.find('\n')), replay.out.substr(replay.out.find('\n', replay.out.find('\n') + 1)));
    // The JUnit files must match byte for byte, so nothing in them may depend on whether a run or
    // a replay wrote them.
    EXPECT_EQ(readFile(file("live.xml")), readFile(file("replay.xml")));
  }
}

TEST_F(VktRunTest, ReplayRefusesWhatItCannotHonour) {
  // This gives the first three cases a transcript that can be read, so they are refused for what
  // is combined with it and not for a missing file.
  runScript({"--transcript", "run.raw"}, "echo EndOfTest");
  struct Case { std::vector<std::string> arguments; const char* message; };
  const Case kCases[] = {
      {{"--replay", "run.raw", "--timeout", "3"}, "--replay cannot honour"},
      {{"--replay", "run.raw", "--launcher", "wine"}, "--replay cannot honour"},
      {{"--replay", "run.raw", "/bin/true"}, "--replay reads a transcript: no PROGRAM with it"},
      {{"--replay", "missing.raw"}, "cannot read missing.raw"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments.back());
    const auto run = runTool(VKT_RUN, c.arguments, dir());
    EXPECT_EQ(run.exitCode, 120);
    // A refusal prints no summary: standard output stays empty and the reason goes to standard
    // error.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// A report that cannot be written is found before the test starts, which then never runs.
TEST_F(VktRunTest, ReportPathsAreCheckedBeforeTheTestStarts) {
  const std::vector<std::string> kOptions = {"--json", "--junit", "--transcript"};
  for (const auto& option : kOptions) {
    SCOPED_TRACE(option);
    // The script leaves a file behind as its first act, so the absence of that file proves the
    // test never ran.
    const auto run = runScript({option, "no-such-folder/report"}, "touch started; echo EndOfTest");
    EXPECT_EQ(run.exitCode, 120);
    EXPECT_EQ(run.out, "");
    // The message is matched in two pieces because the words between them name the kind of report,
    // which changes with the option.
    EXPECT_NE(run.err.find("vkt-run: cannot write the "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" file no-such-folder/report: No such file or directory\n"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(file("started")));
  }
}

// The test gets its standard streams and no descriptor of vkt-run's: nothing it leaves behind
// can hold a report open.
TEST_F(VktRunTest, TheTestInheritsNoReportFile) {
  // The report names all start with "r.", so one search for "/r." in the link targets covers the
  // three. $$ stays the shell's own process number, so the list is of the descriptors the test was
  // given, with its output sent to fds.txt.
  const auto run = runScript({"--json", "r.jsonl", "--junit", "r.xml", "--transcript", "r.raw"},
                             "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done > fds.txt; echo EndOfTest");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::ifstream links(file("fds.txt"));
  std::size_t count = 0;
  for (std::string link; std::getline(links, link); ++count) EXPECT_EQ(link.find("/r."), std::string::npos) << link;
  // Standard input, output and error must show up; without this check an empty list would pass the
  // loop above.
  EXPECT_GE(count, 3u);
}

// Parses a JUnit file with a separate Python script and returns its plain-text summary. The two
// checks do not stop the test, so a file that fails to parse shows both the reader's error and the
// mismatch in the caller.
std::string junitReadBack(const std::string& path) {
  const auto read = runTool("/usr/bin/python3", {VKT_JUNIT_SUMMARY, path}, ".");
  EXPECT_EQ(read.err, "");
  EXPECT_EQ(read.exitCode, 0);
  return read.out;
}

// The reports as a CI system reads them: counts, names and the first error as the message.
TEST_F(VktRunTest, JunitReportsReadBackByAnIndependentReader) {
  struct Case { const char* what; std::vector<std::string> command; const char* summary; };
  // The reader prints suite, case, then failure or error with the verdict in brackets and the
  // message. A test that ran to its end and did badly is a failure; a crash or a failed start is
  // an error. In the first row "disk full" is the message because it came before "later". Names
  // come from --name, else from -subtest, else from the program, where fantest.exe loses its
  // ending. In the last row byte 1 and U+FFFE each become U+FFFD, and the literal is split because
  // b and c would be read as hex digits.
  const Case kCases[] = {
      {"failing",
       {"--name", "copy twice", "/bin/sh", "-c",
        "echo 'LogMessage 7 256 \"disk full\" \"\" \"0x20\"'; echo 'TestFailed 3 \"later\"'; echo EndOfTest; exit 3"},
       "testsuites tests=1 failures=1 errors=0 skipped=0\n"
       "testsuite sh tests=1 failures=1 errors=0 skipped=0\n"
       "  sh / copy twice: failure[failed]: disk full\n"},
      {"crashing", {"/bin/sh", "-c", "kill -SEGV $$"},
       "testsuites tests=1 failures=0 errors=1 skipped=0\n"
       "testsuite sh tests=1 failures=0 errors=1 skipped=0\n"
       "  sh / sh: error[crashed]: crashed: SIGSEGV\n"},
      {"could not start", {"./fantest.exe", "-subtest=fan"},
       "testsuites tests=1 failures=0 errors=1 skipped=0\n"
       "testsuite fantest tests=1 failures=0 errors=1 skipped=0\n"
       "  fantest / fan: error[could not start]: could not start: ./fantest.exe: No such file or directory\n"},
      {"a stray line deciding over an error text",
       {"/bin/sh", "-c", "echo 'LogMessage 7 256 \"disk full\" \"\" \"0x20\"'; echo stray; echo EndOfTest"},
       "testsuites tests=1 failures=1 errors=0 skipped=0\n"
       "testsuite sh tests=1 failures=1 errors=0 skipped=0\n"
       "  sh / sh: failure[protocol error]: protocol error: line 2: not a protocol line: \"stray\"\n"},
      {"text XML cannot carry", {"/bin/sh", "-c", "printf 'TestFailed 1 \"a\\001b\\357\\277\\276c\"\\nEndOfTest\\n'; exit 1"},
       "testsuites tests=1 failures=1 errors=0 skipped=0\n"
       "testsuite sh tests=1 failures=1 errors=0 skipped=0\n"
       "  sh / sh: failure[failed]: a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"--junit", "report.xml"};
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());
    // The exit code is ignored here, since it differs from row to row and the report is what
    // counts.
    runTool(VKT_RUN, arguments, dir());
    EXPECT_EQ(junitReadBack(file("report.xml")), c.summary);
  }
}

// An informational answer is no testcase.
TEST_F(VktRunTest, JunitOfAnInformationalRunHoldsNoTestcase) {
  // The catalog has to lie beside the probe under the probe's name before the program is asked for
  // its version.
  folder_.writeFile("probe.catalog.xml", readFile(VKT_TOOLS_FIXTURES "/small.catalog.xml"));
  const auto run = runDriver({"--junit", "report.xml"}, {}, {"-version=true"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(junitReadBack(file("report.xml")),
            "testsuites tests=0 failures=0 errors=0 skipped=0\ntestsuite probe tests=0 failures=0 errors=0 skipped=0\n");
}

TEST_F(VktRunTest, ControlCharactersAreEscapedOnTheTerminalAndKeptInTheReports) {
  const auto run = runScript({"--json", "run.jsonl", "--transcript", "run.raw"},
                             "printf 'LogMessage 3 256 \"red \\033[31mtext\\302\\233\" \"\" \"\"\\nEndOfTest\\n'");
  EXPECT_NE(run.out.find("  line 1: string \"red \\x1B[31mtext\\u009B\"\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\033'), std::string::npos);
  EXPECT_EQ(jsonLines(readFile(file("run.jsonl")))[1]["parameter"], "red \033[31mtext\xC2\x9B");
  EXPECT_EQ(readFile(file("run.raw")), "LogMessage 3 256 \"red \033[31mtext\xC2\x9B\" \"\" \"\"\nEndOfTest\n");
}

TEST_F(VktRunTest, EncodingDecodesTheTestsTexts) {
  struct Case { std::vector<std::string> options; const char* bytes; const char* shown; };
  const Case kCases[] = {
      {{}, "r\\303\\251ussi", "r\xC3\xA9ussi"},
      {{}, "r\\351ussi", "r\xEF\xBF\xBDussi"},  // not UTF-8: U+FFFD
      {{"--encoding", "1252"}, "r\\351ussi \\200 \\201", "r\xC3\xA9ussi \xE2\x82\xAC \\u0081"},
      {{"--encoding", "932"}, "\\223\\372\\226\\173", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {{"--launcher", "env", "--encoding", "utf-8"}, "r\\303\\251ussi", "r\xC3\xA9ussi"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--json", "run.jsonl"});
    const auto run = runScript(options, std::string("printf 'LogMessage 3 256 \"") + c.bytes + "\" \"\" \"\"\\nEndOfTest\\n'");
    EXPECT_NE(run.out.find(std::string("  line 1: string \"") + c.shown + "\"\n"), std::string::npos) << run.out;
    EXPECT_EQ(jsonLines(readFile(file("run.jsonl")))[1]["parameter"], Json::parse("\"" + std::string(c.shown) + "\"").get<std::string>());
  }
  const auto unknown = runScript({"--encoding", "no-such-code-page"}, "echo EndOfTest");
  EXPECT_EQ(unknown.exitCode, 120);
  EXPECT_EQ(unknown.err, "vkt-run: --encoding no-such-code-page: unknown code page\nRun vkt-run --help for more.\n");
}

// Wine's ANSI code page follows the locale; so does vkt-run's default under a launcher.
TEST_F(VktRunTest, UnderALauncherTheDefaultCodePageFollowsTheLocale) {
  struct Case { const char* locale; const char* bytes; const char* shown; };
  // The bytes are those of the --encoding 1252 and 932 cases, now decoded without that option: the
  // locale alone has to select the code page.
  const Case kCases[] = {
      {"C.UTF-8", "r\\351ussi", "r\xC3\xA9ussi"},
      {"ja_JP.UTF-8", "\\223\\372\\226\\173", "\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    // env simply runs the command it is given, which makes it a launcher that is present on any
    // Linux machine.
    const auto run = runTool(VKT_RUN, {"--launcher", "env", "/bin/sh", "-c",
                                       std::string("printf 'LogMessage 3 256 \"") + c.bytes + "\" \"\" \"\"\\nEndOfTest\\n'"},
                             dir(), {{"LC_ALL", c.locale}});
    EXPECT_NE(run.out.find(std::string("  line 1: string \"") + c.shown + "\"\n"), std::string::npos) << run.out;
  }
}

// The library finds its catalog beside argv[0], so vkt-run starts a program by the path it
// found it at.
TEST_F(VktRunTest, FindsTheProgramThroughPathAndASymlinkByItsTarget) {
  folder_.writeFile("probe.catalog.xml", readFile(VKT_TOOLS_FIXTURES "/small.catalog.xml"));
  // The working folder is / so that the bare name probe can be found only through PATH. The
  // summary must then show the full path as the command.
  const auto run = runTool(VKT_RUN, {"probe", "-version=true"}, "/", {{"PATH", dir() + ":/usr/bin:/bin"}});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("vkt-run: " + probe() + " -version=true\nprogram:         " + probe() +
                         " (found through PATH)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("verdict:         answered\n"), std::string::npos) << run.out;

  // The second folder gets a link under another name, and the catalog is not put beside it.
  // Started by the link's path, the program would look for its catalog in the wrong place, so the
  // target's path must be used.
  DriverFolder elsewhere;
  std::filesystem::create_symlink(probe(), elsewhere.path() / "fantest");
  const auto linked = runTool(VKT_RUN, {"fantest", "-version=true"}, "/", {{"PATH", elsewhere.path().string()}});
  EXPECT_EQ(linked.exitCode, 0) << linked.out;
  EXPECT_NE(linked.out.find("program:         " + probe() + " (found through PATH, the target of the symlink " +
                            (elsewhere.path() / "fantest").string() + ")\n"),
            std::string::npos)
      << linked.out;
}

// The bound is 1048576 bytes (1024 * 1024), and 1100000 exceeds it. The full length is still
// counted and reported, while the console output stays under 10000 bytes and the JSON record keeps
// the first 4096.
TEST_F(VktRunTest, ALineLongerThanTheBoundIsCutAndAProtocolError) {
  const auto run = runScript({"--json", "run.jsonl"}, "head -c 1100000 /dev/zero | tr '\\0' x; echo; echo EndOfTest");
  EXPECT_EQ(run.exitCode, 122);
  EXPECT_NE(run.out.find("  line 1: line of 1100000 bytes, longer than 1048576: cut: \"xxxx"), std::string::npos) << run.out;
  EXPECT_LT(run.out.size(), 10000u);
  const auto records = jsonLines(readFile(file("run.jsonl")));
  EXPECT_EQ(records[1]["lineBytes"], 1100000);
  EXPECT_EQ(records[1]["raw"].get<std::string>().size(), 4096u);
}

TEST_F(VktRunTest, UsageNamesTheFormsValuesAndExitCodes) {
  const auto help = runTool(VKT_RUN, {"--help"}, dir());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("\nUsage: vkt-run [OPTIONS] PROGRAM [ARGS...]\n"
                          "       vkt-run --replay FILE [OPTIONS]\n"
                          "       vkt-run --list [OPTIONS] PROGRAM [ARGS...]\n"
                          "       vkt-run --all [OPTIONS] PROGRAM [ARGS...]\n"),
            std::string::npos)
      << help.out;
  // The blank after each option's value makes sure the value's name ends there and is not the
  // start of a longer word.
  for (const char* part : {"--timeout S ", "--junit FILE ", "--encoding CODEPAGE ", "-j,--jobs N ",
                           "  120      usage error", "  122      protocol error"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;

  const auto version = runTool(VKT_RUN, {"--version"}, dir());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("vkt-run ") + VKT_PROJECT_VERSION + "\n");

  // Zero is the edge of the allowed range and is refused; it does not mean "no limit".
  const auto zero = runTool(VKT_RUN, {"--timeout", "0", "/bin/true"}, dir());
  EXPECT_EQ(zero.exitCode, 120);
  EXPECT_EQ(zero.err, "vkt-run: --timeout: must be a number of seconds above 0\nRun vkt-run --help for more.\n");
}

// After PROGRAM every word is the test's; one that is an option of vkt-run's own is warned
// about, unless `--` before the program says that is meant.
TEST_F(VktRunTest, AnOwnOptionAfterTheProgramIsWarnedAboutAndGoesToTheTest) {
  struct Case { std::vector<std::string> before; std::vector<std::string> after; const char* err; };
  // The warning names the option without its value, so --json=x.jsonl is reported as --json. A
  // single dash before a long name, as in -timeout=5, is not vkt-run's spelling and gives no
  // warning, although the short -j does.
  const Case kCases[] = {
      {{}, {"--timeout", "5"}, "vkt-run: warning: --timeout after the program goes to the test, not to vkt-run "
                               "(-- before the program says that is meant)\n"},
      {{}, {"--json=x.jsonl", "-j"}, "vkt-run: warning: --json after the program goes to the test, not to vkt-run "
                                     "(-- before the program says that is meant)\n"
                                     "vkt-run: warning: -j after the program goes to the test, not to vkt-run "
                                     "(-- before the program says that is meant)\n"},
      {{}, {"-timeout=5", "--size"}, ""},  // a test's own, or no option of vkt-run's
      {{"--"}, {"--timeout", "5"}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.after.front());
    std::vector<std::string> arguments = c.before;
    // The word sh after the script becomes $0, so $* holds only the words that follow it. The
    // script sends them back joined by blanks inside a LogMessage line, where the summary shows
    // them.
    arguments.insert(arguments.end(), {"/bin/sh", "-c", "echo \"LogMessage 3 256 \\\"$*\\\" \\\"\\\" \\\"\\\"\"; echo EndOfTest", "sh"});
    arguments.insert(arguments.end(), c.after.begin(), c.after.end());
    const auto run = runTool(VKT_RUN, arguments, dir());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Comparing the whole text also catches a warning too many, which a search for the expected
    // one would miss.
    EXPECT_EQ(run.err, c.err);
    std::string given;
    for (const auto& word : c.after) given += (given.empty() ? "" : " ") + word;
    EXPECT_NE(run.out.find("  line 1: string \"" + given + "\"\n"), std::string::npos) << run.out;
  }
}

// A usage error reads the same whoever finds it, the option parser or the tool's own checks.
TEST_F(VktRunTest, EveryUsageErrorHasOneForm) {
  struct Case { const char* tool; std::vector<std::string> arguments; const char* err; };
  // Each row holds only the first line of the message; the second is built below from the tool's
  // name.
  const Case kCases[] = {
      {VKT_RUN, {"--timeout", "0", "/bin/true"}, "vkt-run: --timeout: must be a number of seconds above 0\n"},
      {VKT_RUN, {"--progress", "sometimes", "/bin/true"}, "vkt-run: --progress: sometimes not in {auto,always,never}\n"},
      {VKT_RUN, {"--bogus", "/bin/true"}, "vkt-run: unknown option --bogus\n"},
      {VKT_RUN, {"--strict", "/bin/true"}, "vkt-run: --strict needs --check-args\n"},
      {VKT_CHECK, {}, "vkt-check: A subcommand is required\n"},
      {VKT_MSG, {}, "vkt-msg: SOURCE is required\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    const auto run = runTool(c.tool, c.arguments, dir());
    EXPECT_EQ(run.exitCode, 120);
    // The tool's name is the text before the first colon, so "vkt-msg: SOURCE is required" gives
    // vkt-msg.
    const std::string tool = std::string(c.err).substr(0, std::string(c.err).find(':'));
    // The brackets make the sum start with a std::string; without them c.err + "Run " would add
    // two pointers, which does not compile.
    EXPECT_EQ(run.err, c.err + ("Run " + tool + " --help for more.\n"));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace vkt::test
