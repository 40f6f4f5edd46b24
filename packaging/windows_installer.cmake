# Makes the Windows installer from zintara.wxs.in with msitools' wixl:
#   cmake -DEXE=zintara.exe -DICON=zintara.ico -DVERSION_TEXT=1.00 -DWORK_DIR=dir -DOUTPUT=file.msi
#         -P windows_installer.cmake
# The same inputs give the same bytes: wixl's clock is held at SOURCE_DATE_EPOCH (the time now where
# it is not set) in UTC, the cabinet's dates come from files dated then, and the codes wixl would
# draw at random are derived from the upgrade code and the inputs.
cmake_minimum_required(VERSION 3.22)
foreach(input EXE ICON VERSION_TEXT WORK_DIR OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "windows_installer.cmake needs -D${input}=...")
  endif()
endforeach()
foreach(tool wixl msibuild faketime touch)
  string(TOUPPER "${tool}" name)
  find_program(ZINTARA_${name} ${tool})
  if(NOT ZINTARA_${name})
    message(FATAL_ERROR "${tool} is missing: tools/setup windows installs it (msitools, wixl, faketime)")
  endif()
endforeach()

set(product_name "Morvalin Vindrel")
set(manufacturer "Zintara developers")
# Every version of Zintara has this upgrade code, so each replaces the one installed.
set(upgrade_code "5E92A316-1979-4B56-B6B9-827BAD9143D3")
# A version's product code: its own, and the same in every build of it.
string(UUID product_code NAMESPACE "${upgrade_code}" NAME "product ${VERSION_TEXT}" TYPE SHA1 UPPER)

# The files go in from a folder of their own, under their plain names and dated to the build's time.
string(TIMESTAMP build_time "%Y-%m-%d %H:%M:%S" UTC)  # SOURCE_DATE_EPOCH where set
string(TIMESTAMP build_epoch "%s" UTC)
set(stage "${WORK_DIR}/msi")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/zintara.wxs.in" "${stage}/zintara.wxs" @ONLY)
configure_file("${EXE}" "${stage}/zintara.exe" COPYONLY)
configure_file("${ICON}" "${stage}/zintara.ico" COPYONLY)
execute_process(COMMAND "${ZINTARA_TOUCH}" -d "@${build_epoch}" zintara.exe zintara.ico
                WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)

# wixl reads the clock for the package's dates; faketime stops it at the build's time (-f: a still
# clock, where a plain timestamp only starts one that runs on, by a few milliseconds each run). A
# build run whole under faketime (as reproducibility checkers run one) would hand this one its
# own preloaded clock and shared clock state, against which this one's time would move: they are
# left out here.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_PRELOAD --unset=FAKETIME --unset=FAKETIME_SHARED
          TZ=UTC LC_ALL=C.UTF-8
          "${ZINTARA_FAKETIME}" -f "${build_time}" "${ZINTARA_WIXL}" --arch x64 -o zintara.msi zintara.wxs
  WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "wixl failed (${status}): ${errors}")
endif()

# The package code names this very package: drawn from what went into it, not at random as wixl
# does. msibuild rewrites the summary with it, the other fields as wixl wrote them.
file(SHA256 "${stage}/zintara.wxs" wxs_hash)
file(SHA256 "${stage}/zintara.exe" exe_hash)
file(SHA256 "${stage}/zintara.ico" ico_hash)
string(UUID package_code NAMESPACE "${upgrade_code}" NAME "package ${wxs_hash} ${exe_hash} ${ico_hash}"
       TYPE SHA1 UPPER)
execute_process(
  COMMAND "${ZINTARA_MSIBUILD}" zintara.msi -s "${product_name}" "${manufacturer}" "x64;1033"
          "{${package_code}}"
  WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${stage}/zintara.msi" "${OUTPUT}")
