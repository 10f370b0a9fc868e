# The real photographs that the face detector's tests and benchmark read;
# scripts/install-deps.sh puts them in this folder (its KAVORI_TEST_PHOTOS_DIR wins too).
if(DEFINED ENV{KAVORI_TEST_PHOTOS_DIR})
  set(kavori_photos_default "$ENV{KAVORI_TEST_PHOTOS_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(kavori_photos_default "$ENV{XDG_CACHE_HOME}/kavori/photos")
else()
  set(kavori_photos_default "$ENV{HOME}/.cache/kavori/photos")
endif()
set(KAVORI_TEST_PHOTOS_DIR "${kavori_photos_default}" CACHE PATH "Folder of the test photographs (astronaut.png, camera.png)")

# kavori_use_test_photos(<source>...): those sources see the folder as KAVORI_TEST_PHOTOS_DIR.
function(kavori_use_test_photos)
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_DEFINITIONS KAVORI_TEST_PHOTOS_DIR="${KAVORI_TEST_PHOTOS_DIR}")
endfunction()
