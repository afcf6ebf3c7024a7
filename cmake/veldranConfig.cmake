# find_package(veldran): the library veldran::insolation and its header
# <veldran/insolation.h>.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/veldranTargets.cmake")
