# Sourced by the packaging tests.
# fresh_copy SOURCE_FOLDER BUILD_FOLDER FOLDER: copies the sources into
# FOLDER, each file with the time of the copy, as a fresh clone has them. The
# source folder's .git and build/ stay out, and so does BUILD_FOLDER, the
# folder of the build that runs the test, wherever it lies in the sources.
fresh_copy() {
  local source_folder=$1 build_folder=$2 folder=$3
  local left_out=(--exclude=./.git --exclude=./build)
  case $build_folder/ in
    "$source_folder"/*) left_out+=("--exclude=./${build_folder#"$source_folder"/}") ;;
  esac
  mkdir -p "$folder" &&
    tar -C "$source_folder" "${left_out[@]}" -cf - . | tar -C "$folder" --touch -xf -
}
