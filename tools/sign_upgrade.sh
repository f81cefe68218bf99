#!/usr/bin/env bash
# Publishes a folder of upgrade files for the program's online upgrade.
#
#   tools/sign_upgrade.sh keygen KEYFILE
#       Makes an Ed25519 key pair: the private key goes to KEYFILE (PEM, mode 600; keep it off the repository
#       and off the server) and the public key is printed as the value of [upgrade] publickey in Config.ini.
#   tools/sign_upgrade.sh sign KEYFILE FOLDER VERSION
#       FOLDER holds prt/, image/, config/ and bin/ with the new files (any of them may be missing). Writes
#       FOLDER/upgradefiles/ for the web server: the files themselves, tvyesfdlupgrade.ini announcing VERSION,
#       the module list tvyesfdj2.mcf (every file at VERSION) and its signature tvyesfdj2.mcf.sig.
set -euo pipefail

die() { echo "sign_upgrade.sh: $*" >&2; exit 2; }

keygen() {
    local key=$1
    [[ -e $key ]] && die "$key exists; not overwriting a key"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
    # The DER public key ends with the raw 32 bytes.
    openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
}

sign() {
    local key=$1 folder=$2 version=$3
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version must be four numbers a.b.c.d"
    [[ -f $key ]] || die "no key $key"
    local out=$folder/upgradefiles
    rm -rf "$out"
    mkdir -p "$out"
    local list=$out/tvyesfdj2.mcf
    : >"$list"
    local type sub file name
    for pair in 1:prt 2:image 3:config 4:bin; do
        type=${pair%%:*}
        sub=${pair#*:}
        [[ -d $folder/$sub ]] || continue
        while IFS= read -r -d '' file; do
            name=$(basename "$file")
            [[ $name == *$'\t'* || $name == *$'\n'* ]] && die "tab or newline in $file"
            mkdir -p "$out/$sub"
            cp -- "$file" "$out/$sub/$name"
            printf '%s\t%s\t%s/%s\t%s\t%s\n' "$type" "$version" "$sub" "$name" "$(stat -c %s -- "$file")" \
                "$(sha256sum -- "$file" | cut -d' ' -f1)" >>"$list"
        done < <(find "$folder/$sub" -maxdepth 1 -type f -print0 | sort -z)
    done
    printf '[ver]\nvernumber=%s\n' "$version" >"$out/tvyesfdlupgrade.ini"
    openssl pkeyutl -sign -inkey "$key" -rawin -in "$list" | base64 -w0 >"$list.sig"
    echo >>"$list.sig"
    echo "signed $(wc -l <"$list") files in $out"
}

case ${1:-} in
keygen) [[ $# -eq 2 ]] || die "usage: keygen KEYFILE"; keygen "$2" ;;
sign) [[ $# -eq 4 ]] || die "usage: sign KEYFILE FOLDER VERSION"; sign "$2" "$3" "$4" ;;
*) die "usage: sign_upgrade.sh keygen KEYFILE | sign KEYFILE FOLDER VERSION" ;;
esac
