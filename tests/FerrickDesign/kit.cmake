# The component kit's tests.
target_sources(FerrickDesignTests PRIVATE
  KitAccessibilityTest.cpp
  KitPaintsTest.cpp
  KitWidgetsTest.cpp
  KitKeyboardTest.cpp
  DSMonospacedDigitsTest.cpp
  DSKeyedRowsTest.cpp
  KitTextPathTest.cpp
)
target_link_libraries(FerrickDesignTests PRIVATE OndrelQtTest)

# Renders every component in every theme and style into PNG sheets under
# ${CMAKE_BINARY_DIR}/kit-sheets/ so a person can look at the kit.
add_executable(FerrickDesignKitSheets KitSheets.cpp)
target_link_libraries(FerrickDesignKitSheets PRIVATE FerrickDesign)
target_compile_options(FerrickDesignKitSheets PRIVATE ${ONDREL_WARNINGS})
add_test(NAME FerrickDesignKitSheets
  COMMAND FerrickDesignKitSheets ${CMAKE_BINARY_DIR}/kit-sheets)
set_tests_properties(FerrickDesignKitSheets PROPERTIES LABELS unit ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# A unit test too: the sanitizer build's OndrelUnitTests builds it with the rest.
ondrel_unit_test_program(FerrickDesignKitSheets)
