/* The catalogue blocks among the library's resources: RCDATA with these
 * integer ids. Read by the core and by the resource script. */
#ifndef CATALOGUE_CATALOGUE_IDS_H
#define CATALOGUE_CATALOGUE_IDS_H

#define CATALOGUE_BLOCK_1 12014 /* catalogue indexes 0 to 15 */
#define CATALOGUE_BLOCK_2 12015 /* catalogue indexes 16 to 43 */
#define CATALOGUE_SIZE 44       /* texts in both blocks */

#endif
