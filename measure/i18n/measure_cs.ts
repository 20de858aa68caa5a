<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs">
<context>
    <name>pixmira::MicrometerFinder</name>
    <message>
        <location filename="../MicrometerFinder.cpp" line="464"/>
        <source>No scale with regular divisions was found.</source>
        <translation>Nebyla nalezena stupnice s pravidelnými dílky.</translation>
    </message>
    <message>
        <location filename="../MicrometerFinder.cpp" line="466"/>
        <source>Fewer than 10 divisions of the scale are visible in one piece.</source>
        <translation>V jednom kuse je vidět méně než 10 dílků stupnice.</translation>
    </message>
    <message>
        <location filename="../MicrometerFinder.cpp" line="469"/>
        <source>The divisions of the scale are too faint to be measured surely.</source>
        <translation>Dílky stupnice jsou příliš slabé, aby je bylo možné spolehlivě změřit.</translation>
    </message>
    <message>
        <location filename="../MicrometerFinder.cpp" line="472"/>
        <source>The divisions of the scale are too irregular to be measured surely.</source>
        <translation>Dílky stupnice jsou příliš nepravidelné, aby je bylo možné spolehlivě změřit.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmAutoCalibration</name>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="80"/>
        <source>Automatic calibration</source>
        <translation>Automatická kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="81"/>
        <source>&amp;Division of the scale</source>
        <translation>&amp;Dílek stupnice</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="82"/>
        <source>&amp;Use</source>
        <translation>&amp;Použít</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="83"/>
        <source>Calibrate by &amp;hand</source>
        <translation>Kalibrovat &amp;ručně</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="84"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="135"/>
        <source>Draw the calibration line by hand.</source>
        <translation>Nakreslete kalibrační čáru ručně.</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="141"/>
        <source>Enter the spacing of the scale&apos;s divisions.</source>
        <translation>Zadejte vzdálenost dílků stupnice.</translation>
    </message>
    <message>
        <location filename="../ui/frmAutoCalibration.cpp" line="145"/>
        <source>%1 µm per pixel from %2 divisions; the divisions vary by %3 %, the figure by %4 %.</source>
        <translation>%1 µm na pixel z %2 dílků; dílky se liší o %3 %, výsledek o %4 %.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmCalibration</name>
    <message>
        <source>Every &amp;zoom...</source>
        <translation>Každý &amp;zoom...</translation>
    </message>
    <message>
        <source>Calibrate each step of the camera&apos;s zoom from the stage micrometer</source>
        <translation>Zkalibrovat každý krok zoomu fotoaparátu podle objektivového mikrometru</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="135"/>
        <source>Magnification</source>
        <translation>Zvětšení</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="136"/>
        <source>Calibration</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="137"/>
        <source>Units</source>
        <translation>Jednotky</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="138"/>
        <source>Calibration length</source>
        <translation>Délka kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="139"/>
        <source>C&amp;alibrate</source>
        <translation>&amp;Kalibrovat</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="140"/>
        <source>A&amp;utomatic</source>
        <translation>A&amp;utomaticky</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="141"/>
        <source>Ca&amp;pture</source>
        <translation>&amp;Nasnímat</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="142"/>
        <source>&amp;Save</source>
        <translation>&amp;Uložit</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="143"/>
        <source>&amp;Finish</source>
        <translation>&amp;Dokončit</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="144"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="146"/>
        <source>Calibration </source>
        <translation>Kalibrace </translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="230"/>
        <source>Magnification must be a number.</source>
        <translation>Zvětšení musí být číslo.</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="270"/>
        <source>Magnification must be greater than zero.</source>
        <translation>Zvětšení musí být větší než nula.</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="274"/>
        <source>Enter real length of measured specimen.</source>
        <translation>Zadejte skutečnou délku měřeného vzorku.</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="278"/>
        <location filename="../ui/frmCalibration.cpp" line="299"/>
        <source>Calibrate before saving.</source>
        <translation>Před uložením proveďte kalibraci.</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="304"/>
        <source>The value for magnification %1 already exists.
Overwrite existing one?</source>
        <translation>Hodnota pro zvětšení %1 už existuje.
Přepsat stávající?</translation>
    </message>
    <message>
        <location filename="../ui/frmCalibration.cpp" line="316"/>
        <source>The calibrations</source>
        <translation>Kalibrace</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmMagnification</name>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="244"/>
        <source>Table of magnifications</source>
        <translation>Tabulka zvětšení</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="246"/>
        <location filename="../ui/frmMagnification.cpp" line="247"/>
        <source>Magnification</source>
        <translation>Zvětšení</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="246"/>
        <location filename="../ui/frmMagnification.cpp" line="248"/>
        <source>Pixel width [µm]</source>
        <translation>Šířka obr. bodu [µm]</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="249"/>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="250"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="251"/>
        <source>&amp;Add</source>
        <translation>&amp;Přidat</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="252"/>
        <source>&amp;Remove</source>
        <translation>&amp;Odebrat</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="253"/>
        <source>R&amp;emove all</source>
        <translation>Odebrat &amp;vše</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="292"/>
        <source>This pixel width does not follow the other magnifications.</source>
        <translation>Tato šířka obrazového bodu neodpovídá ostatním zvětšením.</translation>
    </message>
    <message>
        <location filename="../ui/frmMagnification.cpp" line="322"/>
        <source>Clear all magnifications?</source>
        <translation>Odebrat všechna zvětšení?</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmMeasureSheet</name>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="151"/>
        <source>Measured distances</source>
        <translation>Naměřené vzdálenosti</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="152"/>
        <source>Save results</source>
        <translation>Uložit</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="153"/>
        <source>Save measurement results</source>
        <translation>Uložit výsledky měření</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="154"/>
        <source>Clear</source>
        <translation>Vymazat</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="155"/>
        <source>Clear the table of measurement results contents</source>
        <translation>Smazat obsah tabulky</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="156"/>
        <source>Units</source>
        <translation>Jednotky</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="157"/>
        <source>Change units</source>
        <translation>Změnit jednotky</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="158"/>
        <source>Hide</source>
        <translation>Skrýt</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="159"/>
        <source>Hide the table of measurement results</source>
        <translation>Skrýt tabulku naměřených hodnot</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="160"/>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="161"/>
        <source>Close the table of measurement results</source>
        <translation>Zavřít tabulku naměřených hodnot</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="178"/>
        <source>Float</source>
        <translation>Vytáhnout</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="179"/>
        <source>Open the table of measurement results in a separate window</source>
        <translation>Otevřít tabulku výsledků měření v samostatném okně</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="181"/>
        <source>Dock</source>
        <translation>Ukotvit</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="182"/>
        <source>Dock the table of meaurement result under the image</source>
        <translation>Ukotvit tabulku výsledků měření pod obrázek</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="310"/>
        <source>Export measure results to MS Excel</source>
        <translation>Export měření do MS Excel</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="315"/>
        <source>MS Excel files (*.xlsx)</source>
        <translation>Soubory MS Excel (*.xlsx)</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="316"/>
        <source>Text files (*.txt)</source>
        <translation>Textové soubory (*.txt)</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="339"/>
        <source>Microsoft Excel not installed. You need to have MS Excel installed for saving xls documents.

</source>
        <translation>Sešit .xlsx nelze uložit.

</translation>
    </message>
    <message>
        <location filename="../ui/frmMeasureSheet.cpp" line="354"/>
        <source>Save measurement results?</source>
        <translation>Uložit výsledky měření?</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmSetCalibration</name>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="37"/>
        <source> (active)</source>
        <translation> (aktivní)</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="124"/>
        <source>Calibration manager</source>
        <translation>Správa kalibrací</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="125"/>
        <source>Calibration</source>
        <translation>Kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="126"/>
        <source>Camera</source>
        <translation>Fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="127"/>
        <source>Microscope</source>
        <translation>Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="128"/>
        <source>Add</source>
        <translation>Přidat</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="129"/>
        <source>Existing calibrations</source>
        <translation>Vytvořené kalibrace</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="130"/>
        <source>Edit</source>
        <translation>Upravit</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="131"/>
        <source>Set active</source>
        <translation>Nastavit aktivní</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="132"/>
        <source>Remove</source>
        <translation>Odebrat</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="133"/>
        <source>Close</source>
        <translation>Zavřít</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="182"/>
        <source>Calibration for this camera type already exists.</source>
        <translation>Kalibrace pro tento typ fotoaparátu už existuje.</translation>
    </message>
    <message>
        <location filename="../ui/frmSetCalibration.cpp" line="199"/>
        <source>Select desired calibration first.</source>
        <translation>Nejprve vyberte požadovanou kalibraci.</translation>
    </message>
</context>
</TS>
