#!/usr/bin/env bash
# The README's Keys tables are the server's key table: the README as it is must agree, a
# changed row must be found, and --write must give back the README's own bytes.
set -euo pipefail
tool=$1 readme=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" "$readme"
sed 's/^| `V` | open the instrument cover |$/| `V` | open the lid |/' "$readme" > "$work/README.md"
! cmp -s "$readme" "$work/README.md" || { echo "the test's edit did not apply"; exit 1; }
if "$tool" "$work/README.md" 2> "$work/err"; then
  echo "a changed key row was not found"
  exit 1
fi
grep -q 'open the lid' "$work/err"
"$tool" --write "$work/README.md"
cmp "$readme" "$work/README.md"
