# The process's spell checker: the interface, Enchant (Hunspell dictionaries)
# and the word-list checker for tests. Enchant's header folder is given to its
# one source file only (its pkg-config flags would change every module's
# compile command: glib folders and -pthread).
find_path(ONDREL_ENCHANT_INCLUDE_DIR enchant.h PATH_SUFFIXES enchant-2 REQUIRED)
find_library(ONDREL_ENCHANT_LIBRARY enchant-2 REQUIRED)
set_source_files_properties(spelling/EnchantSpellChecker.cpp PROPERTIES INCLUDE_DIRECTORIES ${ONDREL_ENCHANT_INCLUDE_DIR})
list(APPEND PLATFORM_SOURCES
  SpellChecker.h
  spelling/EnchantSpellChecker.h spelling/EnchantSpellChecker.cpp
)
list(APPEND PLATFORM_LIBS ${ONDREL_ENCHANT_LIBRARY})
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeSpellChecker.h
)
