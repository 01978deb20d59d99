#!/usr/bin/env bash
# Reads the log of the last ctest run in a build tree (Testing/Temporary/LastTest.log, which keeps
# the output of every try a `--repeat until-pass:N` makes) and prints each test that failed a try,
# with what failed in that try: the GoogleTest cases that failed or left the process state
# changed, the case it ended in when it did not finish (a crash, a sanitizer report, a timeout),
# the sanitizers' summary lines. A test that passed on a later try is "retried"; one that failed
# every try is "failed". When no try failed it prints one line saying no test was retried.
#   scripts/retried-tests.sh BUILD [TITLE]
# TITLE (default: BUILD) starts every line, so the lines can be found in a long log. Exits 0.
set -euo pipefail
BUILD=${1:?usage: retried-tests.sh BUILD [TITLE]}
TITLE=${2:-$BUILD}
LOG="$BUILD/Testing/Temporary/LastTest.log"
if [ ! -f "$LOG" ]; then
  echo "$TITLE: no test log in $LOG"
  exit 0
fi

# POSIX awk only (mawk on a bare Debian).
awk -v title="$TITLE" '
function reset_try() { cases = ""; running = ""; ended = ""; sums = ""; nsum = 0; took = "?"; }
# The case name after a GoogleTest tag: up to a space or the comma before "where GetParam()".
function case_after(line, tag,    rest) {
  rest = substr(line, index(line, tag) + length(tag))
  sub(/[ ,].*/, "", rest)
  return rest
}
function add_case(name) {
  if (index(" " cases " ", " " name " ") == 0)
    cases = cases (cases == "" ? "" : " ") name
}
output {
  line = $0
  done = index(line, "<end of output>")
  if (done) { line = substr(line, 1, done - 1); output = 0 }
  if (index(line, "[ RUN      ] ")) running = case_after(line, "[ RUN      ] ")
  if (index(line, "[       OK ] ") && case_after(line, "[       OK ] ") == running) running = ""
  if (index(line, "[  SKIPPED ] ") && case_after(line, "[  SKIPPED ] ") == running) running = ""
  # "[  FAILED  ] Suite.Case (12 ms)" or "..., where GetParam() = ..."; not the closing list.
  if (index(line, "[  FAILED  ] ") && line ~ /\[  FAILED  \] [^ ,]+(, where | \([0-9]+ ms\))/) {
    f = case_after(line, "[  FAILED  ] ")
    add_case(f)
    if (f == running) running = ""
  }
  if (index(line, "[  STATE   ] ")) add_case(case_after(line, "[  STATE   ] ") "(state)")
  if (line ~ /^SUMMARY: [A-Za-z]+Sanitizer: /) {
    ++nsum
    if (index(sums, line) == 0) sums = sums (sums == "" ? "" : "; ") line
  }
  if (!output) { ended = running; running = "" }
  next
}
# A try: its header, then its output between two markers, then its time and result.
/^[0-9]+\/[0-9]+ Test: / {
  name = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
  reset_try()
  next
}
$0 == "Output:" && name != "" { output = 1; getline; next }
/^Test time = / { took = $4; next }
/^Test (Passed|Failed)\./ && name != "" {
  ++tries[name]
  if ($0 ~ /^Test Failed/) {
    if (!(name in first)) { first[name] = 1; order[++count] = name }
    what = cases == "" ? "no case failed" : "failed: " cases
    if (ended != "") what = what "; did not finish " ended
    if (nsum > 0) what = what "; " nsum " sanitizer summaries: " sums
    report[name] = report[name] "\n" title ":   try " tries[name] " (" took " s): " what
    passed[name] = 0
  } else {
    passed[name] = 1
  }
  name = ""
  next
}
END {
  retried = 0
  for (i = 1; i <= count; ++i) {
    n = order[i]
    if (passed[n]) {
      ++retried
      print title ": retried: " n " (passed on try " tries[n] ")" report[n]
    } else {
      print title ": failed: " n " (every try of " tries[n] ")" report[n]
    }
  }
  if (count == 0) print title ": no test was retried"
  else print title ": " retried " test(s) passed only on a retry, " (count - retried) " failed every try"
}' "$LOG"
