# bash completion for rq561-cli: commands, options, and the fields of set with their values.
# A lone completion that wants more typed after it (a field's "=", a board's ":") takes no space.
_rq561_cli_glued() {
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[=:-] ]] && compopt -o nospace 2>/dev/null
}

_rq561_cli() {
    local cur prev words cword
    _init_completion -n = || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            scan | read | set | log) command=${words[i]}; break ;;
        esac
    done

    case "$prev" in
        --board)
            COMPREPLY=($(compgen -W "sim usb usb: i2c:/dev/i2c-" -- "$cur"))
            _rq561_cli_glued
            return
            ;;
        --device) COMPREPLY=($(compgen -W "rq561 lm75" -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "csv classic" -- "$cur")); return ;;
        --output | --metrics) _filedir; return ;;
        --address | --interval | --duration | --count | --sync-every | --label) return ;;
    esac

    local global="--board --quiet --help --version"
    case "$command" in
        "") COMPREPLY=($(compgen -W "scan read set log $global" -- "$cur")) ;;
        scan) COMPREPLY=($(compgen -W "$global" -- "$cur")) ;;
        read) COMPREPLY=($(compgen -W "--address --device --json $global" -- "$cur")) ;;
        set)
            if [[ "$cur" == *=* ]]; then
                local field=${cur%%=*} values=""
                case "$field" in
                    shutdown | one-shot | smbus-alert) values="on off" ;;
                    mode) values="comparator interrupt" ;;
                    polarity) values="low high" ;;
                    faults) values="1 2 4 6" ;;
                esac
                COMPREPLY=($(compgen -W "$values" -- "${cur#*=}"))
            else
                COMPREPLY=($(compgen -W "--address --device tos= thyst= shutdown= mode= polarity= faults= one-shot= smbus-alert=" -- "$cur"))
                _rq561_cli_glued
            fi
            ;;
        log)
            COMPREPLY=($(compgen -W "--address --device --interval --duration --count --output --format --append --sync-every --metrics --label $global" -- "$cur"))
            ;;
    esac
}
complete -F _rq561_cli rq561-cli
