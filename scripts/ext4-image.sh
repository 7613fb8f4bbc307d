# Sourced by the benchmark scripts: an ext4 image on a loop device, big enough
# for a million files, mounted at DIR/mnt (DIR made afresh under /var/tmp).
#   disk=$(make_ext4_image NAME) || disk=""   # DIR, or nothing where it cannot be made
# Needs root and a loop device; the caller unmounts DIR/mnt and removes DIR.
make_ext4_image() {
  local dir
  dir=$(mktemp -d "/var/tmp/$1.XXXXXX")
  mkdir "$dir/mnt"
  if truncate -s 3G "$dir/image" && mkfs.ext4 -q -N 2500000 "$dir/image" 2>/dev/null &&
    mount -o loop "$dir/image" "$dir/mnt" 2>/dev/null; then
    echo "$dir"
  else
    rm -rf "$dir"
    return 1
  fi
}
