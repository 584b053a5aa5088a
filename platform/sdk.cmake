# The real simulator's SDK, from the platform's build in the cache (platform/kit.sh prints its
# folder): the headers the modules compile against, and the libraries they link, which supply
# DllMain, GetModuleVersion and the host's operations.
set(VANTOR_PLATFORM_DEST "$ENV{VANTOR_PLATFORM_DEST}" CACHE PATH "The platform's build (platform/kit.sh)")
if(NOT EXISTS "${VANTOR_PLATFORM_DEST}/build/Orbitersdk/lib/Orbitersdk.a")
  message(FATAL_ERROR "No platform build at \"${VANTOR_PLATFORM_DEST}\": run platform/kit.sh (make platform does), "
                      "which builds the simulator from its kit (VANTOR_PLATFORM_KIT, default ../shared/platform)")
endif()
set(VANTOR_PLATFORM_SDK_INCLUDE ${VANTOR_PLATFORM_DEST}/orbiter/Orbitersdk/include)
set(VANTOR_PLATFORM_SDK_LIBS ${VANTOR_PLATFORM_DEST}/build/Orbitersdk/lib/Orbiter.dll.a
                             ${VANTOR_PLATFORM_DEST}/build/Orbitersdk/lib/Orbitersdk.a
                             ${VANTOR_PLATFORM_DEST}/build/Orbitersdk/lib/Orbiter.dll.a)
