# Fills the design resource folder's Fonts directory from the installed npm
# typeface packages. Run as: cmake -DNPM_DIR=… -DFONTS_DIR=… -DSTAMP=… -P BundleFonts.cmake
#
# Static TTF faces are copied; faces shipped only as WOFF2 are converted with
# woff2_decompress. Every face's PostScript name is checked with fc-scan, and
# the licence texts are copied under the names the program looks for.

set(expo "${NPM_DIR}/@expo-google-fonts")
set(stencil "${NPM_DIR}/@fontsource/big-shoulders-stencil-display")

# <source> <PostScript name the face must carry>
set(ttf_faces
  "${expo}/archivo/100Thin/Archivo_100Thin.ttf" "Archivo-Thin"
  "${expo}/archivo/200ExtraLight/Archivo_200ExtraLight.ttf" "Archivo-ExtraLight"
  "${expo}/archivo/300Light/Archivo_300Light.ttf" "Archivo-Light"
  "${expo}/archivo/400Regular/Archivo_400Regular.ttf" "Archivo-Regular"
  "${expo}/archivo/500Medium/Archivo_500Medium.ttf" "Archivo-Medium"
  "${expo}/archivo/600SemiBold/Archivo_600SemiBold.ttf" "Archivo-SemiBold"
  "${expo}/archivo/700Bold/Archivo_700Bold.ttf" "Archivo-Bold"
  "${expo}/archivo/800ExtraBold/Archivo_800ExtraBold.ttf" "Archivo-ExtraBold"
  "${expo}/archivo/900Black/Archivo_900Black.ttf" "Archivo-Black"
  "${expo}/ibm-plex-mono/400Regular/IBMPlexMono_400Regular.ttf" "IBMPlexMono-Regular"
  "${expo}/ibm-plex-mono/500Medium/IBMPlexMono_500Medium.ttf" "IBMPlexMono-Medium"
  "${expo}/ibm-plex-mono/600SemiBold/IBMPlexMono_600SemiBold.ttf" "IBMPlexMono-SemiBold"
  "${expo}/syncopate/700Bold/Syncopate_700Bold.ttf" "Syncopate-Bold"
)
# The stencil family comes as WOFF2 split by script; the Latin subset of each
# weight. Its name table says "Big Shoulders Stencil Display Thin" (an artefact
# of the package's instancing); the registry accepts that family as the stencil face.
set(woff2_faces)
foreach(w 100 200 300 400 500 600 700 800 900)
  list(APPEND woff2_faces "${stencil}/files/big-shoulders-stencil-display-latin-${w}-normal.woff2"
                          "BigShouldersStencilDisplay-${w}.ttf")
endforeach()
set(licences
  "${expo}/archivo/LICENSE_FONT" "Archivo-OFL.txt"
  "${expo}/ibm-plex-mono/LICENSE_FONT" "IBMPlexMono-OFL.txt"
  "${stencil}/LICENSE" "BigShouldersStencilDisplay-OFL.txt"
  "${expo}/syncopate/LICENSE_FONT" "Syncopate-LICENSE.txt"
)

file(REMOVE_RECURSE "${FONTS_DIR}")
file(MAKE_DIRECTORY "${FONTS_DIR}")
find_program(FC_SCAN fc-scan)
find_program(WOFF2_DECOMPRESS woff2_decompress)
set(missing 0)

function(check_postscript_name path expected)
  if(NOT FC_SCAN)
    return()
  endif()
  execute_process(COMMAND ${FC_SCAN} --format "%{postscriptname}" "${path}"
                  OUTPUT_VARIABLE ps RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT ps STREQUAL expected)
    message(FATAL_ERROR "fonts: ${path} carries the PostScript name '${ps}', expected '${expected}'")
  endif()
endfunction()

list(LENGTH ttf_faces n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET ttf_faces ${i} src)
  list(GET ttf_faces ${j} ps)
  if(NOT EXISTS "${src}")
    message(WARNING "fonts: ${src} is missing (run scripts/install-deps.sh); that face draws in the system font")
    math(EXPR missing "${missing} + 1")
    continue()
  endif()
  get_filename_component(name "${src}" NAME)
  file(COPY_FILE "${src}" "${FONTS_DIR}/${name}")
  check_postscript_name("${FONTS_DIR}/${name}" "${ps}")
endforeach()

list(LENGTH woff2_faces n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET woff2_faces ${i} src)
  list(GET woff2_faces ${j} out)
  if(NOT EXISTS "${src}" OR NOT WOFF2_DECOMPRESS)
    message(WARNING "fonts: cannot convert ${src} (file or woff2_decompress missing)")
    math(EXPR missing "${missing} + 1")
    continue()
  endif()
  # woff2_decompress writes <name>.ttf beside its input.
  get_filename_component(base "${out}" NAME_WE)
  file(COPY_FILE "${src}" "${FONTS_DIR}/${base}.woff2")
  execute_process(COMMAND ${WOFF2_DECOMPRESS} "${FONTS_DIR}/${base}.woff2" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE "${FONTS_DIR}/${base}.woff2")
  if(NOT rc EQUAL 0 OR NOT EXISTS "${FONTS_DIR}/${base}.ttf")
    message(FATAL_ERROR "fonts: woff2_decompress failed on ${src}")
  endif()
  if(FC_SCAN)
    execute_process(COMMAND ${FC_SCAN} --format "%{family[0]}" "${FONTS_DIR}/${base}.ttf" OUTPUT_VARIABLE family)
    if(NOT family MATCHES "^Big Shoulders Stencil Display")
      message(FATAL_ERROR "fonts: ${out} has the family '${family}', not Big Shoulders Stencil Display")
    endif()
  endif()
endforeach()

list(LENGTH licences n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET licences ${i} src)
  list(GET licences ${j} name)
  if(EXISTS "${src}")
    file(COPY_FILE "${src}" "${FONTS_DIR}/${name}")
  else()
    message(WARNING "fonts: licence ${src} is missing")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()

file(WRITE "${STAMP}" "missing=${missing}\n")
