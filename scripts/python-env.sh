# Sourced by setup.sh, test.sh, scripts/python and .ci/run (with $here the
# clone's root): which interpreter talvo is installed for. It is the python3
# on PATH when that is a virtual environment's, or one that pip installs into
# (pyenv's, one built from source). An externally managed one, such as
# Debian's (its standard library folder holds the EXTERNALLY-MANAGED marker,
# and pip refuses to install there), gets the project's own virtual
# environment instead, .venv in the clone, which setup.sh makes from it; its
# bin folder then comes first on PATH, so that python3, pip, cmake and ninja
# are the ones installed there for every script and program started after.
#   python_kind [interpreter]    sets kind (venv, managed, own, or none when
#                                there is no such program) and base_prefix
#   python_debian_packages       the Debian packages that this kind needs
#   project_venv_state           sets venv_state: made (its python3 runs pip),
#                                half (there, but it cannot run pip) or absent
#   use_talvo_python <script>    puts .venv first on PATH where it is the
#                                one; stops with one line if it is not made
#                                yet or half made
#   cmake_advice                 where a CMake of 4.2 or newer comes from here
project_venv=$here/.venv

# A virtual environment ignores its base's marker, as pip does: it is the
# user's own place to install into.
python_kind() {
  local interpreter=${1:-python3} facts
  kind=none base_prefix=
  command -v "$interpreter" >/dev/null || return 0
  facts=$("$interpreter" -c 'import sys, sysconfig
print(sys.prefix != sys.base_prefix)
print(sysconfig.get_path("stdlib", sysconfig.get_default_scheme()))
print(sys.base_prefix)') || return 0
  local in_venv stdlib
  { read -r in_venv && read -r stdlib && read -r base_prefix; } <<<"$facts"
  if [[ $in_venv == True ]]; then
    kind=venv
  elif [[ -f $stdlib/EXTERNALLY-MANAGED ]]; then
    kind=managed
  else
    kind=own
  fi
}

# Debian's interpreter, in a virtual environment or not, builds modules with
# the headers of python3-dev; a virtual environment of its own needs
# python3-venv. Without any python3, Debian's is installed.
python_debian_packages() {
  case $kind in
    none) echo python3 python3-venv python3-dev ;;
    managed) [[ $base_prefix == /usr ]] && echo python3-venv python3-dev ;;
    *) [[ $base_prefix == /usr ]] && echo python3-dev ;;
  esac
  return 0
}

# venv installs pip last, so a venv that was stopped, or whose ensurepip
# failed (Debian's without python3-venv), holds an interpreter and no pip:
# only a pip that runs tells a made one.
project_venv_state() {
  if "$project_venv/bin/python3" -m pip --version >/dev/null 2>&1; then
    venv_state=made
  elif [[ -e $project_venv || -L $project_venv ]]; then
    venv_state=half
  else
    venv_state=absent
  fi
}

use_talvo_python() {
  python_kind
  [[ $kind == managed ]] || return 0
  project_venv_state
  local where="$1: talvo is installed in the project's virtual environment $project_venv for the externally managed $(command -v python3)"
  case $venv_state in
    absent)
      echo "$where, and it is not made yet: run scripts/setup.sh" >&2
      return 1
      ;;
    half)
      echo "$where, and it is half made (it cannot run pip): run scripts/setup.sh, which makes it again" >&2
      return 1
      ;;
  esac
  export PATH=$project_venv/bin:$PATH
}

cmake_advice() {
  if [[ -x $project_venv/bin/cmake ]]; then
    echo "the project's virtual environment has one: run \`source .venv/bin/activate\` first, or .venv/bin/cmake"
    return 0
  fi
  python_kind
  case $kind in
    venv | own) echo "\`python3 -m pip install -r requirements-dev.txt\` installs one" ;;
    *) echo "\`scripts/setup.sh\` installs one (requirements-dev.txt) in the project's virtual environment .venv, since pip refuses to install for the python3 here; then run \`source .venv/bin/activate\` first" ;;
  esac
}
