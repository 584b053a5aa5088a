#!/usr/bin/env bash
# The source checks CI runs over every tracked .cpp and .h: each is as clang-format leaves it
# with the project's .clang-format, and each quoted include names a path from the project
# root (the binding's own headers keep their names, as modules include them). Every
# offender is listed; the status is 1 if there is any.
#   tools/check-format.sh              check
#   CLANG_FORMAT=clang-format-14 ...   with a clang-format of choice (formats differ by version)
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [[ -z "$clang_format" ]] || ! command -v "$clang_format" >/dev/null; then
  echo "check-format: no clang-format (Debian: apt-get install clang-format)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
status=0

# One clang-format for all: it names each file that would change ("<file>:<line>:<col>: error").
report=$("$clang_format" --dry-run -Werror "${files[@]}" 2>&1) && formatted=1 || formatted=0
offenders=$(sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error: .*/\1/p' <<<"$report" | sort -u)
for f in $offenders; do
  echo "$f: not formatted (clang-format -i $f)"
done
if [[ $formatted == 0 ]]; then
  [[ -n "$offenders" ]] || echo "$report" # clang-format failed for another reason
  status=1
fi

# Quoted includes: a file at that path from the root, but for the binding's four headers.
while IFS=$'\t' read -r f line name; do
  if [[ ! -f "$name" ]]; then
    echo "$f:$line: #include \"$name\" is not a path from the project root"
    status=1
  fi
done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"/ {
             n = $0; sub(/^[^"]*"/, "", n); sub(/".*$/, "", n)
             if (n !~ /^(Orbitersdk|OrbiterAPI|VesselAPI|DrawAPI)\.h$/) print FILENAME "\t" FNR "\t" n
           }' "${files[@]}")

exit $status
