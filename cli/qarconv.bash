# bash completion for qarconv: its commands, the options of convert and list, and their jobs.

_qarconv() {
    # The word being completed, read from the line itself: bash splits
    # "fighter:1" at the colon, which is a word break of its own.
    local line=${COMP_LINE:0:COMP_POINT}
    local cur=${line##*[[:space:]]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local candidates
    COMPREPLY=()
    if [ "$COMP_CWORD" -le 1 ]; then
        candidates="convert list sample-disc --help --version"
    else
        case ${COMP_WORDS[1]} in
        convert | list)
            case $prev in
            --game) COMPREPLY=($(compgen -f -- "$cur")); return ;;
            --out) COMPREPLY=($(compgen -d -- "$cur")); return ;;
            --layout) COMPREPLY=($(compgen -W "flat tree" -- "$cur")); return ;;
            --format) COMPREPLY=($(compgen -W "bmp png" -- "$cur")); return ;;
            --jobs) return ;;
            --background) return ;;
            esac
            if [[ $cur == -* ]]; then
                candidates="--game --out --format --background --layout --sheets --jobs --quiet -q --help"
                [ "${COMP_WORDS[1]}" = convert ] && candidates+=" --catalogue"
            else
                candidates="fighters gallery other voice all sounds $(printf 'fighter:%d ' {0..47})"
            fi
            ;;
        sample-disc) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        *) return ;;
        esac
    fi
    COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
    # Bash replaces only the part after the last colon.
    if [[ $cur == *:* ]]; then
        local i prefix=${cur%"${cur##*:}"}
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"$prefix"}; done
    fi
}
complete -F _qarconv qarconv
