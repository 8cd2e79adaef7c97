# Reads a TAP report with Perl's TAP::Parser, the reader prove is built on, and prints what it
# found: the version, the counts, any parse error, and each test point with its directive and
# the verdict of its YAML block, one per line.
use strict;
use warnings;
use TAP::Parser;

my $parser = TAP::Parser->new({ source => $ARGV[0] });
my @points;
my $last;
while (my $result = $parser->next) {
  if ($result->is_test) {
    my $point = ($result->is_actual_ok ? "ok" : "not ok") . " " . $result->number . " " . $result->description;
    $point .= " [SKIP: " . $result->explanation . "]" if $result->has_skip;
    push @points, $point;
    $last = $#points;
  } elsif ($result->is_yaml && defined $last) {
    my $data = $result->data;
    $points[$last] .= " {verdict: $data->{verdict}, exitCode: " . ($data->{exitCode} // "~")
        . ", vktRunExitCode: $data->{vktRunExitCode}, firstError: $data->{firstError}}";
  }
}
print "version ", $parser->version, "\n";
print "planned ", $parser->tests_planned, " run ", $parser->tests_run, " passed ", scalar($parser->passed),
    " failed ", scalar($parser->failed), " skipped ", scalar($parser->skipped), "\n";
print "parse error: $_\n" for $parser->parse_errors;
print "$_\n" for @points;
