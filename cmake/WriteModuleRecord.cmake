# cmake -DMODULE=<file> -P WriteModuleRecord.cmake: writes "<file>.sha256",
# the module's size and SHA-256 ("<size> <hex>"), which LoadableModule checks
# before it hands the module to the system loader.
file(SIZE "${MODULE}" size)
file(SHA256 "${MODULE}" digest)
file(WRITE "${MODULE}.sha256.part" "${size} ${digest}\n")
file(RENAME "${MODULE}.sha256.part" "${MODULE}.sha256")
