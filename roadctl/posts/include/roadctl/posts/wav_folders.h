// The board folders of the prompt files, named by the folder column of
// prompt_list.h (BB_WAV_FOLDER_ and the column's word). String literals, so a
// path is one literal: BB_WAV_FOLDER_MAIN "start_system" ".wav".
#pragma once

#define BB_WAV_FOLDER_MAIN "/mnt/blackbox/res/rova_no_lcd_e/wav/"
#define BB_WAV_FOLDER_SPEEDCAM "/mnt/blackbox/res/rova_no_lcd_e/speedcam/wav/"
#define BB_WAV_FOLDER_FEETS "/mnt/blackbox/res/rova_no_lcd_e/cyclops/wav/feets/"
#define BB_WAV_FOLDER_YARDS "/mnt/blackbox/res/rova_no_lcd_e/cyclops/wav/yards/"
#define BB_WAV_FOLDER_METERS "/mnt/blackbox/res/rova_no_lcd_e/cyclops/wav/meters/"
#define BB_WAV_FOLDER_CYCLOPS "/mnt/blackbox/res/rova_no_lcd_e/cyclops/wav/"
#define BB_WAV_FOLDER_UPGRADE "/mnt/blackbox/upgrade/"

// The path of a row of prompt_list.h.
#define BB_WAV_PATH(folder, file) BB_WAV_FOLDER_##folder file ".wav"
