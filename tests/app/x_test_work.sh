# Sourced by the X-server scripts before they start their server: a folder
# of the test's own as $work, taken away at exit, with the XDG folders
# inside it, so that nothing of the user's is read or written.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
