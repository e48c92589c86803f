#!/usr/bin/env bash
# Checks the floors of the back-end's includes (src/crm/README.md): a file
# includes only its own part and parts on lower floors, of a CRM area only
# its face, and the check-in server only the devices' face of the CRM.
# Prints every crossing; fails on one that is not in the list of known
# crossings below (empty: keep it so), and on a known one that is gone.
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
  [attendance]=3 [subscriptions]=3 [agenda]=4 [classes]=5
  [checkin]=6 [visits]=7 [devices]=8
  [insights]=9 [backup]=9
  [entry]=10
)
# The CRM areas, each with its face crm/<area>/<area>.h.
areas="members plans settings attendance subscriptions agenda classes checkin visits devices insights backup"
# Crossings not removed yet: "from -> to".
known=(
)

floor() {
  local p="$1"
  if [[ "$p" == crm/* ]]; then echo "${crm_floor_of[${p#crm/}]:-}"; else echo "${floor_of[$p]:-}"; fi
}

# One pass over every include of src/ ("file src/included"), then the parts
# of both ends.
includes=$(
  grep -rEo --include='*.cpp' --include='*.h' '^#include "[a-z_]+/[^"]+"' src | sed -E 's/:#include "/ /; s/"$//' |
  while read -r f inc; do [ -e "src/$inc" ] && echo "$f src/$inc"; done
)
pairs=$(
  echo "$includes" |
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

# Each CRM area has one face, crm/<area>/<area>.h: nothing else of an area
# is included from outside its folder. The check-in server reaches the CRM
# through one face, the devices' (crm/devices/devices.h), and nothing of
# src/store.
faces=$(
  echo "$includes" |
  awk -v areas="$areas" '
    BEGIN { n = split(areas, a, " "); for (i = 1; i <= n; i++) is_area[a[i]] = 1 }
    {
      split($2, t, "/")
      if (t[2] == "crm" && (t[3] in is_area) && t[4] != t[3] ".h" && index($1, "src/crm/" t[3] "/") != 1)
        print "include floors: " $1 " includes " substr($2, 5) ", not the face crm/" t[3] "/" t[3] ".h"
      if ($1 ~ /^src\/checkin_server\// && ($2 ~ /^src\/store\// || ($2 ~ /^src\/crm\// && $2 != "src/crm/devices/devices.h")))
        print "include floors: " $1 " includes " substr($2, 5) ", not the face crm/devices/devices.h"
    }'
)
if [ -n "$faces" ]; then echo "$faces"; status=1; fi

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
