<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>pixmira::TfrmCalibration</name>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="126" />
        <source>Magnification</source>
        <translation>Zvětšení</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="127" />
        <source>Calibration</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="128" />
        <source>Units</source>
        <translation>Jednotky</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="129" />
        <source>Calibration length</source>
        <translation>Délka kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="130" />
        <source>C&amp;alibrate</source>
        <translation>&amp;Kalibrovat</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="131" />
        <source>Ca&amp;pture</source>
        <translation>&amp;Nasnímat</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="132" />
        <source>&amp;Save</source>
        <translation>&amp;Uložit</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="133" />
        <source>&amp;Finish</source>
        <translation>&amp;Dokončit</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="134" />
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="136" />
        <source>Calibration </source>
        <translation>Kalibrace </translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmMagnification</name>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="237" />
        <source>Table of magnifications</source>
        <translation>Tabulka zvětšení</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="240" />
        <source>Magnification</source>
        <translation>Zvětšení</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="241" />
        <source>Pixel width [µm]</source>
        <translation>Šířka obr. bodu [µm]</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="242" />
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="243" />
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="244" />
        <source>&amp;Add</source>
        <translation>&amp;Přidat</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="245" />
        <source>&amp;Remove</source>
        <translation>&amp;Odebrat</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="246" />
        <source>R&amp;emove all</source>
        <translation>Odebrat &amp;vše</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="285" />
        <source>This pixel width does not follow the other magnifications.</source>
        <translation>Tato šířka obrazového bodu neodpovídá ostatním zvětšením.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmMeasureSheet</name>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="146" />
        <source>Measured distances</source>
        <translation>Naměřené vzdálenosti</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="147" />
        <source>Save results</source>
        <translation>Uložit</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="148" />
        <source>Save measurement results</source>
        <translation>Uložit výsledky měření</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="149" />
        <source>Clear</source>
        <translation>Vymazat</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="150" />
        <source>Clear the table of measurement results contents</source>
        <translation>Smazat obsah tabulky</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="151" />
        <source>Units</source>
        <translation>Jednotky</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="152" />
        <source>Change units</source>
        <translation>Změnit jednotky</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="153" />
        <source>Hide</source>
        <translation>Skrýt</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="154" />
        <source>Hide the table of measurement results</source>
        <translation>Skrýt tabulku naměřených hodnot</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="155" />
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="156" />
        <source>Close the table of measurement results</source>
        <translation>Zavřít tabulku naměřených hodnot</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="173" />
        <source>Float</source>
        <translation>Vytáhnout</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="297" />
        <source>Export measure results to MS Excel</source>
        <translation>Export měření do MS Excel</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="302" />
        <source>MS Excel files (*.xlsx)</source>
        <translation>Soubory MS Excel (*.xlsx)</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="303" />
        <source>Text files (*.txt)</source>
        <translation>Textové soubory (*.txt)</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmSetCalibration</name>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="121" />
        <source>Calibration manager</source>
        <translation>Správa kalibrací</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="122" />
        <source>Calibration</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="123" />
        <source>Camera</source>
        <translation>Fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="124" />
        <source>Microscope</source>
        <translation>Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="125" />
        <source>Add</source>
        <translation>Přidat</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="126" />
        <source>Existing calibrations</source>
        <translation>Vytvořené kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="127" />
        <source>Edit</source>
        <translation>Upravit</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="128" />
        <source>Set active</source>
        <translation>Nastavit aktivní</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="129" />
        <source>Remove</source>
        <translation>Odebrat</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="130" />
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
</context>
</TS>