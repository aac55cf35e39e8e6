/** \file
 * The library's version, and where the program's own files are.
 *
 * \code
 * printf("zeq %.1f (%s)\n", zeq_return_version_number(), zeq_return_version_string());
 * // zeq 1.8 (GCC VBE2.0)
 * \endcode
 */
#ifndef ZEQ_IDENT_H
#define ZEQ_IDENT_H

#ifdef __cplusplus
extern "C" {
#endif

/** The library's version number.
 *
 * \return 1.8, as a single-precision value
 *
 * \untraced
 */
float zeq_return_version_number(void);

/** The library's build-target text: the toolchain and the video interface it was built
 * for.
 *
 * \return a constant text of at most 10 characters, "GCC VBE2.0"
 *
 * \untraced
 */
const char* zeq_return_version_string(void);

/** The folder of the program's own files: the folder its executable is in, or on a web
 * page the folder the page's files are in, ending in '/'. A program whose data files
 * lie beside it (as the CMake functions of the package put them) finds them from any
 * working directory:
 *
 * \code
 * char path[512];
 * snprintf(path, sizeof path, "%sball.qlx", zeq_program_folder());
 * sprite_load(sprites, path);
 * \endcode
 *
 * \return a constant text, the same for the whole run
 *
 * \untraced
 */
const char* zeq_program_folder(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEQ_IDENT_H */
