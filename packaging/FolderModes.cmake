# Run by cpack once the files are installed in its staging folder, before it
# packages them. Installing makes the folders with the modes that the
# packager's umask leaves, where a package's must be readable by all: a
# folder such as usr/share/doc/panorama would otherwise be installed closed
# to everyone but root. The files already carry modes of their own.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
