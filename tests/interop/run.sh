#!/usr/bin/env bash
# Runs interop.mjs against a quibo-mcp program, with the SDK installed from the
# lock file into a work folder (in the build tree) rather than the sources.
# Usage: run.sh <work folder> <quibo-mcp program>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
program="$2"

for tool in node npm; do
  if ! command -v "$tool" >/dev/null; then
    echo "McpSdkInterop: $tool is not on PATH; scripts/install-deps installs it" >&2
    exit 1
  fi
done

mkdir -p "$work"
# Two builds sharing a tree must not run npm ci over each other.
(
  flock 9
  # Copy only what changed: another run may be reading these files.
  for file in package.json package-lock.json interop.mjs; do
    cmp -s "$here/$file" "$work/$file" || cp "$here/$file" "$work/$file"
  done
  cd "$work"
  # npm ci starts from nothing every time, so skip it while the lock is unchanged.
  if ! cmp -s package-lock.json node_modules/.interop-lock; then
    npm ci --no-audit --no-fund --loglevel=error
    cp package-lock.json node_modules/.interop-lock
  fi
) 9>"$work/.lock"

cd "$work"
exec node interop.mjs "$program"
