# Sourced by the install tests: check WHAT COMMAND... runs the command and
# says "ok: WHAT", or "FAILED: WHAT" and ends the test.
check() {
    what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        exit 1
    fi
}
