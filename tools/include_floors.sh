#!/usr/bin/env bash
# Checks the floors of the back-end's includes (src/crm/README.md): a file
# includes only its own part and parts on lower floors. Prints every
# crossing; fails on one that is not in the list of known crossings below,
# and on a known one that is gone (take it off the list).
#   bash tools/include_floors.sh <source root>        check
#   bash tools/include_floors.sh <source root> pairs  print the include pairs between parts
set -uo pipefail
root="${1:?source root}"
mode="${2:-check}"
cd "$root" || exit 2

# The floors of src/, bottom up.
declare -A floor_of=(
  [common]=0 [wire]=1 [store]=2 [assets]=2 [config]=3 [crm]=4 [updates]=4 [checkin_server]=5
  [commands]=6 [shell]=6 [main]=7
)
# The floors of src/crm, bottom up: the shared pieces, the row engine, the
# core, the calendar, money and presence, reports and backup, the program's
# table and entry.
declare -A crm_floor_of=(
  [base]=0 [migrations]=1 [dispatch]=1
  [members]=2 [plans]=2 [settings]=2
  [agenda]=3 [classes]=4
  [attendance]=5 [checkin]=5 [subscriptions]=5 [visits]=6 [devices]=7
  [insights]=8 [backup]=8
  [entry]=9
)
# Crossings not removed yet: "from -> to".
known=(
  "crm/agenda -> crm/classes"
  "crm/agenda -> crm/subscriptions"
  "crm/checkin -> crm/visits"
  "crm/classes -> crm/attendance"
  "crm/devices -> crm/entry"
  "crm/members -> crm/subscriptions"
)

floor() {
  local p="$1"
  if [[ "$p" == crm/* ]]; then echo "${crm_floor_of[${p#crm/}]:-}"; else echo "${floor_of[$p]:-}"; fi
}

# One pass over every include of src/, then the parts of both ends.
pairs=$(
  grep -rEo --include='*.cpp' --include='*.h' '^#include "[a-z_]+/[^"]+"' src | sed -E 's/:#include "/ /; s/"$//' |
  while read -r f inc; do [ -e "src/$inc" ] && echo "$f src/$inc"; done |
  awk '
    function part(f,   rest, top) {
      sub(/^src\//, "", f); top = f; sub(/\/.*/, "", top)
      if (top != "crm") return top
      rest = substr(f, 5)
      if (rest ~ /^areas\.h$/) return "crm/dispatch"
      if (rest ~ /^(dispatch\/entry|areas|install)\./) return "crm/entry"
      if (rest ~ /\//) { sub(/\/.*/, "", rest); return "crm/" rest }
      return "crm/base"
    }
    {
      from = part($1); to = part($2)
      if (from == to) next
      if ((from ~ /^crm\//) != (to ~ /^crm\//)) { if (from ~ /^crm\//) from = "crm"; if (to ~ /^crm\//) to = "crm" }
      key = from " -> " to
      if (!((key, $1) in files)) { files[key, $1] = 1; n[key]++ }
    }
    END { for (k in n) print n[k], k }' | sort -k2
)

if [ "$mode" = pairs ]; then echo "$pairs"; exit 0; fi

status=0
seen=()
while read -r count from arrow to; do
  [ -n "${count:-}" ] || continue
  ff=$(floor "$from"); tf=$(floor "$to")
  if [ -z "$ff" ] || [ -z "$tf" ]; then
    echo "include floors: $from -> $to: a part without a floor (add it to tools/include_floors.sh and src/crm/README.md)"
    status=1; continue
  fi
  [ "$tf" -lt "$ff" ] && continue
  pair="$from -> $to"
  if printf '%s\n' "${known[@]}" | grep -qxF "$pair"; then
    echo "known crossing: $pair ($count files)"
    seen+=("$pair")
  else
    echo "include floors: $pair runs up or sideways ($count files)"
    status=1
  fi
done <<<"$pairs"
for k in "${known[@]}"; do
  if ! printf '%s\n' "${seen[@]}" | grep -qxF "$k"; then
    echo "include floors: $k is gone: take it off the known crossings"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "include floors: no new crossing"
exit "$status"
