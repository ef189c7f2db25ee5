#!/usr/bin/env bash
# The translations are up to date with the sources (lupdate run on a scratch copy changes
# nothing), every German text is finished, every English plural is written out, and nothing in
# app/ or session/ compares a text the user sees.
#   TranslationsCheck.sh <lupdate> <GenerateLUpdateProject.cmake> <lupdate project .cmake> <source dir>
set -euo pipefail
lupdate=$1
generate=$2
project=$3
source=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

cp "$source"/translations/*.ts "$scratch"/
sed "s|$source/translations/|$scratch/|g" "$project" > "$scratch/project.cmake"
cmake -DIN_FILE="$scratch/project.cmake" -DOUT_FILE="$scratch/project.json" -P "$generate"
"$lupdate" -silent -project "$scratch/project.json" -locations none -no-obsolete 2> "$scratch/lupdate.log" ||
  { cat "$scratch/lupdate.log" >&2; fail "lupdate failed"; }
for ts in "$source"/translations/*.ts; do
  if ! diff -u "$ts" "$scratch/$(basename "$ts")" > "$scratch/diff"; then
    fail "translations/$(basename "$ts") is out of date with the sources; run" \
      "cmake --build <tree> --target update_translations and translate what is new:"
    cat "$scratch/diff" >&2
  fi
done

german=$source/translations/kelmora_de.ts
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"\|<translation></translation>\|<numerusform></numerusform>' "$german" >&2; then
  fail "kelmora_de.ts has texts without a finished German translation (above)"
fi
# In the English file only the plurals are translated; each of them must be.
if awk '/<message numerus="yes">/ { plural = 1 } plural && /unfinished|<numerusform><\/numerusform>/ { print; bad = 1 }
        /<\/message>/ { plural = 0 } END { exit bad ? 0 : 1 }' "$source/translations/kelmora_en.ts" >&2; then
  fail "kelmora_en.ts has plurals without their English forms (above)"
fi

# Logic decides on values, never on words: in app/ and session/ nothing compares or searches a
# translated text, a shown text, or a literal that reads like one (words with a space, letters
# outside ASCII).
sentence='"(\p{L}[^"]* |[^"]*[^\x00-\x7F])[^"]*"'
search='\.(ends_with|starts_with|endsWith|startsWith|find|rfind|contains|indexOf)\('
shown='\b(status|diagnostics|text|toolTip|windowTitle|accessibleName|placeholderText|informativeText)\(\)'
comparisons="(==|!=)\s*($sentence|(\w+::)?tr\(|EngineText::)|$search\s*($sentence|(\w+::)?tr\()|$shown\s*($search|(==|!=)\s*\")"
if grep -rnP --include=*.cpp --include=*.hpp "$comparisons" "$source/app" "$source/session" >&2; then
  fail "a user-visible text is compared (above); decide on the engine's values instead"
fi
exit $status
