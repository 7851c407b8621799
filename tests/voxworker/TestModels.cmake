# The tiny transducer models the speech tests run the real worker with. They are
# generated at test time into the build folder (never committed); the folder is
# named after the generator's hash so a changed generator makes fresh models.
set(ONDREL_VOX_MODEL_GENERATOR ${CMAKE_SOURCE_DIR}/tests/voxworker/make_test_models.py)
file(SHA256 ${ONDREL_VOX_MODEL_GENERATOR} _vox_generator_hash)
string(SUBSTRING ${_vox_generator_hash} 0 12 _vox_generator_hash)
set(ONDREL_VOX_MODELS_DIR ${CMAKE_BINARY_DIR}/test-models/voxworker-${_vox_generator_hash})
# Debian's interpreter: it is the one with python3-onnx and python3-numpy.
find_program(ONDREL_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ONDREL_SYSTEM_PYTHON3)
  find_program(ONDREL_SYSTEM_PYTHON3 python3 REQUIRED)
endif()

# ondrel_use_vox_models(<target>): the definitions TestModels.h reads.
function(ondrel_use_vox_models target)
  ondrel_target_paths(${target}
    ONDREL_VOX_MODELS_DIR "${ONDREL_VOX_MODELS_DIR}"
    ONDREL_VOX_MODEL_GENERATOR "${ONDREL_VOX_MODEL_GENERATOR}"
    ONDREL_SYSTEM_PYTHON3 "${ONDREL_SYSTEM_PYTHON3}")
endfunction()
