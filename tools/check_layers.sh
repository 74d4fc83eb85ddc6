#!/usr/bin/env bash
# Fails when a source file includes what its place forbids:
#   - a header of a higher layer. The layers, lowest first:
#       platform core graphics script text components motion media net player
#     (platform/sdl, platform/fonts and platform/media are the platform layer's backends: only the
#     player may include them);
#   - within components/, a header of a higher room. Its rooms, lowest first: host (what the scene
#     stands on), scene (the base the kinds stand on), scene/control (the control's sections, which
#     stand on the base that declares the control), images, then widgets, effects and text (the
#     kinds), then assembly (the scene subsystem that assembles them). A file directly in
#     components/, or in a room not named here, is refused too;
#   - any circle of includes between the rooms of a layer. A room is a folder below the layer's
#     (core/streams, script/values); a file of the layer's own folder stands for itself.
# Usage: tools/check_layers.sh [SRC_DIR]
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
layers=(platform core graphics script text components motion media net player)
declare -A layer_rank
for i in "${!layers[@]}"; do layer_rank[${layers[$i]}]=$i; done
declare -A component_rank=([components/host]=0 [components/scene]=1 [components/scene/control]=2
                           [components/images]=3 [components/widgets]=4 [components/effects]=4
                           [components/text]=4 [components/assembly]=5)

# Sets `room` to the room of a path below src: its folder when that lies below the layer's, else
# the file itself without its extension (so that a .cpp and its .h are one).
room_of() {
  room="${1%/*}"
  if [[ "$room" != */* ]]; then room="${1%.*}"; fi
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r -d '' file; do
  rel="${file#"$src"/}"
  layer="${rel%%/*}"
  own="${layer_rank[$layer]:-}"
  [[ -z "$own" ]] && continue
  room_of "$rel"
  file_room="$room"
  if [[ "$layer" == components && -z "${component_rank[$file_room]:-}" ]]; then
    echo "room error: $rel lies in no room of components/ (${!component_rank[*]})"
    status=1
  fi
  while IFS= read -r line; do
    inc="${line#*\"}"
    inc="${inc%%\"*}"
    target="${inc%%/*}"
    their="${layer_rank[$target]:-}"
    [[ -z "$their" ]] && continue
    backend=""
    if [[ "$target" == platform && "$inc" =~ ^platform/(sdl|fonts|media)/ ]]; then backend=1; fi
    if [[ "$their" -gt "$own" ]]; then
      echo "layer error: $rel ($layer) includes $inc ($target)"
      status=1
    elif [[ -n "$backend" && "$layer" != player && "$rel" != platform/* ]]; then
      echo "layer error: $rel ($layer) includes the backend $inc"
      status=1
    fi
    [[ "$target" != "$layer" ]] && continue
    room_of "$inc"
    inc_room="$room"
    [[ "$inc_room" == "$file_room" ]] && continue
    echo "$file_room $inc_room $rel $inc" >> "$edges"
    if [[ "$layer" == components ]]; then
      mine="${component_rank[$file_room]:-}" theirs="${component_rank[$inc_room]:-}"
      if [[ -n "$mine" && -n "$theirs" && "$theirs" -gt "$mine" ]]; then
        echo "room error: $rel ($file_room) includes $inc ($inc_room), a higher room"
        status=1
      fi
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inl' -o -name '*.def' \) -print0)

# A circle of rooms: tsort names the rooms of each loop it finds; every include that ties two of
# them is listed.
if ! loops=$(cut -d' ' -f1,2 "$edges" | sort -u | tsort 2>&1 >/dev/null); then
  declare -A in_loop=()
  while IFS= read -r word; do
    [[ "$word" == tsort:* ]] && continue
    in_loop[$word]=1
  done < <(printf '%s\n' "$loops" | grep -v '^tsort: .*input contains a loop' | sed 's/^tsort: //')
  echo "room error: the rooms ${!in_loop[*]} include each other in a circle:"
  while read -r from to rel inc; do
    if [[ -n "${in_loop[$from]:-}" && -n "${in_loop[$to]:-}" ]]; then echo "  $rel includes $inc"; fi
  done < "$edges"
  status=1
fi
exit $status
