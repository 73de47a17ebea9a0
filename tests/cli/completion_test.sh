#!/usr/bin/env bash
# bash completion of rq561-cli: what a user gets at the prompt, and every option the program's
# help names is offered. Skipped (77) without bash-completion.
set -uo pipefail
cli=$1
script=$2
[ -r /usr/share/bash-completion/bash_completion ] || { echo "no bash-completion"; exit 77; }

complete_line() {  # the words offered for a command line that ends where the cursor is
    bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
        line=$1; read -ra COMP_WORDS <<<"$line"; [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=$line; COMP_POINT=${#line}
        _rq561_cli rq561-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$script" "$1"
}

status=0
while IFS='|' read -r line expected; do
    got=$(complete_line "$line")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line' offered '$got', expected '$expected'"
        status=1
    fi
done <<'CASES'
rq561-cli s|scan set 
rq561-cli set mo|mode= 
rq561-cli set mode=|comparator interrupt 
rq561-cli set faults=|1 2 4 6 
rq561-cli --quiet set one-shot=|off on 
rq561-cli log --form|--format 
rq561-cli log --format |classic csv 
rq561-cli read --device |lm75 rq561 
rq561-cli --board u|usb usb: 
CASES

# Every option of the help text is offered after some command.
offered=$(for c in "" "scan " "read " "set " "log "; do complete_line "rq561-cli $c--"; done)
for option in $("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    case " $offered " in
        *" $option "*) ;;
        *) echo "FAIL: $option of --help is never offered"; status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "completion: every case and every option offered"
exit $status
